// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/FixedHeightDelegate.h"

// Keeps the width that the base delegate works out for each item and replaces only the height with
// the constructor's value.
FixedHeightDelegate::FixedHeightDelegate(int height, QObject* parent)
    : QStyledItemDelegate(parent), m_height(height) {}

QSize FixedHeightDelegate::sizeHint(const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    return {QStyledItemDelegate::sizeHint(option, index).width(), m_height};
}
