// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>
#include <utility>

// The application object: shows any error a handler lets escape and carries on.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // The caption of error messages: "Quillo - " and the window caption of the moment.
    static void setApplicationTitle(const QString& title);
    static QString applicationTitle();

    // The message as shown: a "." is added when the last character sorts after ".".
    static QString errorText(const QString& message);
    // The default error display: an error icon, OK, the application title as caption.
    static void showError(const QString& message);
    // Shows the exception being handled; call it only inside a catch block.
    static void showCurrentException();

    // Wraps a handler so that an error it lets escape is shown and the program goes on, without
    // unwinding through Qt's own code. notify() stays as the last resort.
    template <typename Handler> static void runGuarded(Handler&& handler) {
        try {
            handler();
        } catch (...) {
            showCurrentException();
        }
    }
    template <typename Handler> static auto guarded(Handler handler) {
        return [handler = std::move(handler)]() mutable {
            try {
                handler();
            } catch (...) {
                showCurrentException();
            }
        };
    }

    // Cursor warping and screen grabs need X11: prefer it on a Wayland session that offers it,
    // unless the user chose a platform. Call before the application object exists.
    static void choosePlatform();
    // Font substitutions and the 100 ms hint pause; called by the constructor.
    static void setUpLookAndFeel(QApplication& app);
    // Qt's own dialogs and buttons in Korean, from Qt's translation when it is installed;
    // false without it (Qt's English stays). Called by the constructor.
    static bool installQtTranslation(QCoreApplication& app);
};
