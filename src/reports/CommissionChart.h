#pragma once

#include "commissions/CommissionFigures.h"

#include <QImage>
#include <QSize>

class QChart;

namespace lumaro::commission {

// The statement's bars: per month, the commission expected, received and still open.
QChart* makeStatementChart(const Statement& statement);
// The same chart drawn on a white image of `size` pixels, for the printed statement.
QImage renderStatementChart(const Statement& statement, const QSize& size = QSize(2400, 1000));

} // namespace lumaro::commission
