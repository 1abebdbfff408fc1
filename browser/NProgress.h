#pragma once
// NProgress: a small level gauge. The filled part is green (or, with the
// automatic colour, darker as it fills) and turns red once the value
// reaches the critical level; the segment style tiles it with segments
// and draws a ruler under them: the critical ruler (kind 1) or a numbered
// ruler with as many labels as the kind says (3 or more).
#include <QColor>
#include <QString>
#include <QWidget>

class NProgress : public QWidget {
    Q_OBJECT
public:
    explicit NProgress(QWidget* parent = nullptr);

    // Percentages.
    void SetValue(double percent);
    void SetCritical(double percent);
    // The white level of the empty part.
    void SetBackground(double white);
    void SetValueRulerType(int kind) { iValueRuler = kind; }
    void SetAutoColor(bool on) { iAutoColor = on; }
    void SetShowCritical(bool on) { iShowCritical = on; }
    void SetLabelMin(const QString& min, const QString& max, const QString& critical);
    void SetRulerValueMin(double min, double step);
    void SetLIStyle(bool segments);

    // The colour of the filled part as things stand.
    QColor FillColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void DrawPlain(QPainter& painter);
    void DrawSegments(QPainter& painter);
    void DrawCriticalRuler(QPainter& painter);
    void DrawNRuler(QPainter& painter);
    bool Critical() const;

    float iValue = 0;    // fraction
    float iCritical = 0; // fraction
    bool iAutoColor = false;
    bool iLIStyle = false;
    bool iShowCritical = false;
    int iValueRuler = 1;
    float iBackground = 0.8f;
    float iMinRulerVal = 0;
    float iStepRulerVal = 0;
    float iValues[2] = {0, 0}; // value and critical level in percent
    QString iMinLabel;
    QString iCriticalLabel;
    QString iMaxLabel;
};
