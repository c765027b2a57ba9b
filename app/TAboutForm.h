#pragma once

#include <QPoint>
#include <QWidget>

class QLabel;
class QPushButton;
class GradientLabel;
class MountGradient;
class TQuilloMainForm;

// The About box: borderless, modal over the main window, dragged by its background and by the
// program's name. Each showing is a new box, which is destroyed as it closes.
class TAboutForm : public QWidget {
    Q_OBJECT
public:
    explicit TAboutForm(TQuilloMainForm* owner);

    static constexpr int ClientWidth = 334;
    static constexpr int ClientHeight = 224;
    static inline const QColor HomePageColor{0, 128, 255};
    static inline const QColor HomePageHoverColor{128, 128, 128};

    // The maker's addresses are settings of the build.
    static QString makerEmail();
    static QString makerHomePage();

    // Shows the box centred on its owner; returns once the box has closed and is gone.
    void ShowModal();

    // Bottom to top.
    MountGradient* AboutGradient = nullptr;
    QLabel* Image1 = nullptr;
    GradientLabel* WelcomeLabel = nullptr;
    GradientLabel* TelvariLabel = nullptr;
    GradientLabel* EmailLabel = nullptr;
    QWidget* AboutBevel = nullptr;
    GradientLabel* ProgramLabel = nullptr;
    GradientLabel* HomePageLabel = nullptr;
    QPushButton* CloseButton = nullptr;

    // The drag flag: 1 while the box is being dragged, 0 otherwise.
    int Tag = 0;

    void CloseButtonClick();
    void HomePageLabelClick();
    void HomePageLabelMouseMove();
    void HomePageLabelMouseLeave();
    void AboutBevelMouseDown(const QPoint& cursor);
    void AboutBevelMouseMove(const QPoint& cursor);
    void AboutBevelMouseUp();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormClose();
    // True when the key was consumed.
    bool FormKeyUp(int key);

    TQuilloMainForm* mOwner;
};
