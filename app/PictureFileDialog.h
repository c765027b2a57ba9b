// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

class QFileDialog;
class QWidget;

// The open dialog for pictures: the seven filters, a preview of the selected file, and filters
// that match extensions in any case.
class PictureFileDialog {
public:
    static QFileDialog* create(QWidget* parent);
    // Closes the name box's completion list together with the dialog: left open, it would take
    // the next click meant for the program.
    static void closeCompletionWithDialog(QFileDialog& dialog);
    // The file patterns of a filter entry such as "이미지 (*.bmp; *.emf; *.ico; *.jpg; *.wmf)".
    static QStringList patterns(const QString& filter);
};
