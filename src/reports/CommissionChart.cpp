/*
 * Turns a commission statement into a grouped bar chart and, for paper, into an image. The image
 * path builds the same chart, enlarges its fonts, lays it out at the target size and paints it
 * through a temporary scene.
 */
#include "reports/CommissionChart.h"

#include "data/Formats.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QGraphicsScene>
#include <QPainter>
#include <QValueAxis>
#include <algorithm>

namespace lumaro::commission {

// The chart takes over the series and axes, and the series its bar sets; the chart itself has no
// parent, so the caller must own it.
QChart* makeStatementChart(const Statement& statement)
{
    auto* expected = new QBarSet(QStringLiteral("Esperada"));
    auto* received = new QBarSet(QStringLiteral("Recebida"));
    auto* open = new QBarSet(QStringLiteral("Em aberto"));
    expected->setColor(QColor(0x4a, 0x7a, 0xb8));
    received->setColor(QColor(0x3c, 0x9a, 0x5a));
    open->setColor(QColor(0xd8, 0x8a, 0x2e));
    QStringList months;
    double highest = 0;
    // Bars and month labels are matched by position, so each pass adds one value to all three sets
    // and one label.
    for (const Month& m : statement.months) {
        *expected << m.expected;
        *received << m.received;
        *open << m.open;
        months << monthText(m.month);
        highest = std::max(highest, m.expected);
    }
    auto* series = new QBarSeries;
    series->append(expected);
    series->append(received);
    series->append(open);

    auto* chart = new QChart;
    chart->addSeries(series);
    chart->setTitle(QStringLiteral("Comissão por mês (R$)"));
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignBottom);
    auto* axisX = new QBarCategoryAxis;
    axisX->append(months);
    if (months.size() > 12)
        axisX->setLabelsAngle(-90);
    chart->addAxis(axisX, Qt::AlignBottom);
    series->attachAxis(axisX);
    auto* axisY = new QValueAxis;
    // A highest value of 1000 gives a range of 0 to 1100 before the numbers are rounded; with
    // nothing expected, 0 to 1 avoids an empty range.
    axisY->setRange(0, highest > 0 ? highest * 1.1 : 1.0);
    axisY->setLabelFormat(QStringLiteral("%.0f"));
    axisY->applyNiceNumbers();
    chart->addAxis(axisY, Qt::AlignLeft);
    series->attachAxis(axisY);
    return chart;
}

QImage renderStatementChart(const Statement& statement, const QSize& size)
{
    QGraphicsScene scene;
    QChart* chart = makeStatementChart(statement); // owned by the scene
    scene.addItem(chart);
    // Letters sized for paper: the image is drawn about 19 cm wide.
    QFont font = chart->font();
    // The default width of 2400 gives 40 pixels; at 600 the result would be 10, so the minimum of
    // 12 applies.
    font.setPixelSize(std::max(12, size.width() / 60));
    chart->setFont(font);
    QFont title = font;
    title.setBold(true);
    chart->setTitleFont(title);
    chart->legend()->setFont(font);
    for (QAbstractAxis* axis : chart->axes())
        axis->setLabelsFont(font);
    chart->setBackgroundBrush(Qt::white);
    chart->setBackgroundRoundness(0);
    // The chart gets the same size as the image, so the scene is drawn one to one.
    chart->setGeometry(QRectF(QPointF(0, 0), QSizeF(size)));
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    scene.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)), QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();
    return image;
}

} // namespace lumaro::commission
