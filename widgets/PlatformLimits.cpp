// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/PlatformLimits.h"

#include <QCursor>
#include <QGuiApplication>
#include <cstdio>

namespace {

// Answers what the windowing platform allows and prints a notice where it refuses. The three
// capability queries rest on one test for Wayland. movePointer() and tellScreenCannotBeRead() each
// pass tellOnce() a static flag of their own, so one notice does not silence the other.
void tellOnce(bool& told, const QString& notice) {
    if (told)
        return;
    told = true;
    // The line break in screenReadingNotice() becomes a space, which keeps the notice on one line
    // of output.
    const QString line = QString(notice).replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::fprintf(stderr, "quillo: %s\n", line.toLocal8Bit().constData());
}

} // namespace

bool PlatformLimits::onWayland() {
    // A prefix test, so that platform names such as wayland-egl count too.
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

bool PlatformLimits::canMovePointer() {
    return !onWayland();
}

bool PlatformLimits::canPlaceWindows() {
    return !onWayland();
}

bool PlatformLimits::canReadScreen() {
    return !onWayland();
}

void PlatformLimits::movePointer(QPoint globalPos) {
    if (canMovePointer()) {
        QCursor::setPos(globalPos);
        return;
    }
    static bool told = false;
    tellOnce(told, QStringLiteral("Wayland에서는 프로그램이 마우스 포인터를 옮길 수 없어, 포인터를 "
                                  "제자리로 돌려놓거나 슬라이더 안에 붙잡아 두지 않습니다."));
}

QString PlatformLimits::screenReadingNotice() {
    if (canReadScreen())
        return {};
    return QStringLiteral(
        "Wayland에서는 다른 프로그램의 화면을 읽을 수 없어,\n돋보기는 Quillo의 창만 확대합니다.");
}

void PlatformLimits::tellScreenCannotBeRead() {
    static bool told = false;
    if (!canReadScreen())
        tellOnce(told, screenReadingNotice());
}
