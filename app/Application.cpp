// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Application.h"

#include "base/QuilloError.h"
#include "widgets/BalloonHint.h"

#include <QFont>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>
#include <exception>
#include <new>

namespace {
// Static, so the title can be set and read without an application object; showError() uses it as
// it stands when the message opens.
QString gApplicationTitle = QStringLiteral("Quillo");
}

// The base constructor picks the platform plugin from the environment, which is why
// choosePlatform() has no effect after this point.
Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    // Ties the windows to the installed menu entry, whatever name the binary runs under.
    setDesktopFileName(QStringLiteral("io.github.quillo.Quillo"));
    setUpLookAndFeel(*this);
    installQtTranslation(*this);
}

bool Application::installQtTranslation(QCoreApplication& app) {
    // The interface is Korean whatever the session's language, so Qt's part is too.
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_ko"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // Not installed yet, so it can be deleted at once; on success the application keeps it as
        // a child.
        delete translator;
        return false;
    }
    return app.installTranslator(translator);
}

void Application::setUpLookAndFeel(QApplication& app) {
    // The serif Hangul face the brush symbols are drawn in.
    QFont::insertSubstitution(QStringLiteral("바탕"), QStringLiteral("NanumMyeongjo"));
    // Used where Arial is not installed, and tried in this order.
    QFont::insertSubstitutions(QStringLiteral("Arial"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("NanumGothic")});
    BalloonHint::install(app);
}

void Application::setApplicationTitle(const QString& title) {
    gApplicationTitle = title;
}

QString Application::applicationTitle() {
    return gApplicationTitle;
}

// A message ending in a Hangul syllable or a letter gains the dot; one ending in "!" or ")" sorts
// before it and stays as it is. The empty check comes first because back() needs a character.
QString Application::errorText(const QString& message) {
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void Application::showError(const QString& message) {
    QMessageBox box(QMessageBox::Critical, gApplicationTitle, errorText(message), QMessageBox::Ok,
                    activeWindow());
    box.exec();
}

void Application::showCurrentException() {
    showError(currentErrorMessage());
}

// Qt delivers events through here, so this catches what escapes handlers that are not wrapped in
// runGuarded() or guarded(). The event then counts as not handled.
bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        showCurrentException();
    }
    return false;
}

void Application::choosePlatform() {
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return;
    // Both variables together mean a Wayland session that also offers an X server. With only one
    // of them set, Qt's own choice stands.
    if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY") && qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}
