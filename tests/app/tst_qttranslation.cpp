// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Application.h"
#include "tests/support/SkippedExitCode.h"

#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

// Qt's own buttons and dialogs speak Korean when Qt's translation is installed (Debian's
// qt6-translations-l10n, which the set-up installs).
class TestQtTranslation : public QObject {
    Q_OBJECT
public:
    bool translationMissing() const { return m_translationMissing; }

private Q_SLOTS:
    void messageBoxButtonsAreKorean();

private:
    bool m_translationMissing = false;
};

void TestQtTranslation::messageBoxButtonsAreKorean() {
    if (!Application::installQtTranslation(*qApp)) {
        // CI installs the translation: there its absence is a failure.
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            QFAIL("Qt's Korean translation (qtbase_ko) is not installed");
        m_translationMissing = true;
        QSKIP("Qt's Korean translation (qtbase_ko) is not installed");
    }
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Quillo"), QStringLiteral("..."),
                    QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(box.button(QMessageBox::Ok)->text(), QStringLiteral("확인"));
    QCOMPARE(box.button(QMessageBox::Cancel)->text(), QStringLiteral("취소"));
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    TestQtTranslation test;
    QTEST_SET_MAIN_SOURCE_PATH
    if (QTest::qExec(&test, argc, argv) != 0)
        return 1;
    return test.translationMissing() ? SkippedExitCode : 0;
}
#include "tst_qttranslation.moc"
