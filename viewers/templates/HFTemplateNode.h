#pragma once
// One row of a template's result: a field (label, value, the bytes it was
// read from) or a group (the root, a section) holding rows in reading order.
#include <QString>

#include <memory>
#include <vector>

#include "hexview/HFTypes.h"

class HFTemplateNode {
public:
    // A field; its range is set by whoever read it.
    HFTemplateNode(QString label, QString value) : iLabel(std::move(label)), iValue(std::move(value)) {}
    // A group with no children yet.
    static std::unique_ptr<HFTemplateNode> Group(QString label, HFTemplateNode* parent)
    {
        auto group = std::make_unique<HFTemplateNode>(std::move(label), QString());
        group->iIsGroup = true;
        group->iParent = parent;
        return group;
    }

    bool isGroup() const { return iIsGroup; }
    const QString& label() const { return iLabel; }
    const QString& value() const { return iValue; }
    HFTemplateNode* parent() const { return iParent; }
    const std::vector<std::unique_ptr<HFTemplateNode>>& children() const { return iChildren; }
    HFTemplateNode* append(std::unique_ptr<HFTemplateNode> child)
    {
        iChildren.push_back(std::move(child));
        return iChildren.back().get();
    }
    HFRange range() const { return iRange; }
    void setRange(HFRange range) { iRange = range; }

private:
    bool iIsGroup = false;
    QString iLabel;
    QString iValue;
    HFTemplateNode* iParent = nullptr;
    std::vector<std::unique_ptr<HFTemplateNode>> iChildren;
    HFRange iRange;
};
