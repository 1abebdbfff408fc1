#include "NOutline.h"

NOutline::NOutline(QWidget* parent) : QTreeView(parent) {}
NOutline::~NOutline() = default;

void NOutline::SetModule(PallonModule* module)
{
    iModule = module;
}

QList<int> NOutline::SelectedRows() const
{
    return {};
}

int NOutline::RowCount() const
{
    return 0;
}

NItem* NOutline::ItemAtRow(int) const
{
    return nullptr;
}

bool NOutline::IsExpanded(int) const
{
    return false;
}

void NOutline::Expand(int) {}
