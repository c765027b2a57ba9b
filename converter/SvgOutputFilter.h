// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QSet>
#include <memory>

// Stands between Qt's SVG writer and the output, so that what reaches the output is XML: Qt
// writes the picture's text and font names as they are, and a metafile's text may hold
// characters XML 1.0 cannot carry (control characters, U+FFFE, U+FFFF, halves of surrogate
// pairs) or a font name with quotes and angle brackets. The filter leaves out the first and
// escapes the second, and reads back what it passes on, so that an output that is still no
// XML is found before it is kept. The reading back is done on a thread of its own.
class SvgOutputFilter : public QIODevice {
public:
    // out must be open for writing; the filter is opened by the constructor.
    explicit SvgOutputFilter(QIODevice& out);
    ~SvgOutputFilter() override;

    bool isSequential() const override { return true; }

    // Once Qt's writer has written all it writes, passes it on up to the root element's end
    // tag, and returns the output for markup of the caller's own to follow within the root
    // (neither filtered nor checked: it must be well-formed XML as it is). Throws QuilloError
    // when what was written does not end with the root's end tag.
    QIODevice& beforeRootEnd();
    // Passes on what is still held. Throws QuilloError when the output is not well-formed XML
    // or could not be written.
    void finish();
    // The characters left out so far; those of a font name count once, however often it is
    // written.
    int leftOut() const { return m_leftOut; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    // Leaves out what XML cannot carry from the pending bytes; atEnd: a character cut short
    // at the end is left out too, as there is no more of it.
    void filter(bool atEnd);
    // Bytes that XML can carry, on their way out: font names are escaped.
    void pass(QByteArrayView bytes);
    // Whether bytes up to end close the opening of a font name's attribute.
    bool opensFontName(QByteArrayView bytes, qsizetype end) const;
    void endFontName();
    void append(QByteArrayView bytes);
    void passOn(QByteArrayView bytes);
    void check();

    QIODevice& m_out;
    class Checker;
    std::unique_ptr<Checker> m_check;
    QByteArray m_pending;  // bytes not yet filtered: the start of a character cut short
    QByteArray m_recent;   // the last bytes passed on
    QByteArray m_fontName; // a font name being read, until its attribute ends
    QByteArray m_unchecked;
    QByteArray m_held;     // the last bytes, which may hold the root's end tag
    bool m_holding = true; // until the caller's markup has its place
    QString m_writeError;
    bool m_inFontName = false;
    QSet<QByteArray> m_fontNamesCounted;
    int m_leftOut = 0;
    int m_leftOutOfFontName = 0;
};
