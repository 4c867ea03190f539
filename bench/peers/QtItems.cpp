/*
 * Each setter returns early on an equal value and otherwise stores before emitting, so a directly
 * connected slot reads the new value.
 */
#include "QtItems.hpp"

namespace kadbench {

QtItem::QtItem(QObject* parent) : QObject(parent) {}

void QtItem::setValue(double v) {
    if (v == m_value) return;
    m_value = v;
    emit valueChanged(v);
}

void QtItem::setCount(int v) {
    if (v == m_count) return;
    m_count = v;
    emit countChanged(v);
}

void QtItem::setName(const QString& v) {
    if (v == m_name) return;
    m_name = v;
    emit nameChanged(v);
}

}  // namespace kadbench
