// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QIODevice>

// Stands between Qt's SVG writer and the rest of the output, and joins the texts of one
// character each that stand on one baseline with the same looks into one text that lists each
// character's x: Qt's writer can only place a string at its natural advances, so text whose
// record spaces it is drawn a character at a time, and a word would otherwise be as many
// elements as letters, which search, copy and screen readers cannot read as a word. Nothing
// else is changed: a join is made only where the two texts are written alike but for x and
// their character, with nothing between them but the writer closing and reopening the same
// group.
class SvgTextJoiner : public QIODevice {
public:
    // out must be open for writing; the joiner is opened by the constructor.
    explicit SvgTextJoiner(QIODevice& out);

    bool isSequential() const override { return true; }

    // Passes on what is still held; false when the output could not be written.
    bool finish();

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    // Takes the whole pieces at the start of the pending bytes; atEnd: the rest too.
    void process(bool atEnd);
    // A text of one character: joined to the held one or held itself. False when it is not one.
    bool takeText(QByteArrayView element);
    void flushHeld();
    void pass(QByteArrayView bytes);

    QIODevice& m_out;
    QByteArray m_pending;
    QByteArray m_group; // the opening of the group the writer is in
    // The text being joined: what comes before x's value, the x values, what follows them up
    // to the characters, the characters, and its end.
    QByteArray m_heldHead, m_heldX, m_heldTail, m_heldCharacters, m_heldEnd;
    // The writer closing and reopening the same group after the held text.
    QByteArray m_heldRegroup;
    bool m_failed = false;
};
