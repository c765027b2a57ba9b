// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPoint>
#include <QWidget>

class QLabel;
class QPushButton;
class GradientLabel;
class MountGradient;
class MainWindow;

// The About box: borderless, modal over the main window, dragged by its background and by the
// program's name. Each showing is a new box, which is destroyed as it closes.
class AboutDialog : public QWidget {
    Q_OBJECT
public:
    explicit AboutDialog(MainWindow* owner);

    static constexpr int ClientWidth = 334;
    static constexpr int ClientHeight = 224;
    static inline const QColor HomePageColor{0, 128, 255};
    static inline const QColor HomePageHoverColor{128, 128, 128};

    // The maker's addresses are settings of the build.
    static QString makerEmail();
    static QString makerHomePage();

    // Shows the box centred on its owner; returns once the box has closed and is gone.
    void showModal();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onClose();
    void closeDialog();
    void openHomePage();
    void onHomePageHovered();
    void onHomePageLeft();
    void onDragPressed(const QPoint& cursor);
    void onDragMoved(const QPoint& cursor);
    void onDragReleased();
    // True when the key was consumed.
    bool handleKeyRelease(int key);

    MainWindow* m_owner;
    // Bottom to top.
    MountGradient* m_gradient = nullptr;
    QLabel* m_picture = nullptr;
    GradientLabel* m_welcomeLabel = nullptr;
    GradientLabel* m_makerLabel = nullptr;
    GradientLabel* m_emailLabel = nullptr;
    QWidget* m_bevel = nullptr;
    GradientLabel* m_programLabel = nullptr;
    GradientLabel* m_homePageLabel = nullptr;
    QPushButton* m_closeButton = nullptr;
    // While the box is dragged: the cursor's last position.
    bool m_dragging = false;
    QPoint m_dragCursorPos;
};
