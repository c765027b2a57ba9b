// SPDX-License-Identifier: GPL-3.0-or-later
#include "converter/SvgOutputFilter.h"

#include "base/QuilloError.h"
#include "converter/Utf8Characters.h"

#include <QXmlStreamReader>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// How Qt's SVG writer puts a font name into an attribute, unescaped.
constexpr QByteArrayView FontNameStart = "font-family=\"";
constexpr QByteArrayView FontNameEnd = "\" font-size=\"";
// A font name longer than this is no font name: it is passed on escaped as it is.
constexpr qsizetype MaxFontName = 4096;
// The root's end tag, and room for the white space after it.
constexpr QByteArrayView RootEnd = "</svg>";
constexpr qsizetype HeldBytes = 64;

QByteArray escaped(QByteArrayView text) {
    QByteArray out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Bytes waiting to be read back; the writer waits beyond them.
constexpr qsizetype MaxQueuedBytes = qsizetype(8) << 20;
// Bytes gathered before they are handed to the reader.
constexpr qsizetype CheckChunk = qsizetype(64) << 10;

} // namespace

// Reads the bytes passed on back as XML on a thread of its own, up to the root element's end.
class SvgOutputFilter::Checker {
public:
    Checker() : m_thread([this] { run(); }) {}
    ~Checker() {
        close();
        m_thread.join();
    }

    void add(QByteArray bytes) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_queued < MaxQueuedBytes || m_done; });
        if (m_done)
            return;
        m_queued += bytes.size();
        m_queue.push_back(std::move(bytes));
        m_changed.notify_all();
    }
    // Waits until all added is read; then error() and rootClosed() tell what was found.
    void close() {
        std::unique_lock lock(m_mutex);
        m_closed = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_done; });
    }
    QString error() const { return m_error; }
    bool rootClosed() const { return m_rootClosed; }

private:
    void run() {
        QXmlStreamReader xml;
        int depth = 0;
        for (;;) {
            QByteArray bytes;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return !m_queue.empty() || m_closed; });
                if (m_queue.empty())
                    break;
                bytes = std::move(m_queue.front());
                m_queue.pop_front();
                m_queued -= bytes.size();
                m_changed.notify_all();
            }
            xml.addData(bytes);
            bool more = true;
            while (more) {
                switch (xml.readNext()) {
                case QXmlStreamReader::StartElement:
                    ++depth;
                    break;
                case QXmlStreamReader::EndElement:
                    m_rootClosed = --depth == 0;
                    more = !m_rootClosed;
                    break;
                case QXmlStreamReader::Invalid:
                    if (xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
                        m_error = xml.errorString();
                    more = false;
                    break;
                default:
                    break;
                }
            }
            if (m_rootClosed || !m_error.isEmpty())
                break; // the rest is not read
        }
        const std::lock_guard lock(m_mutex);
        m_done = true;
        m_queue.clear();
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<QByteArray> m_queue;
    qsizetype m_queued = 0;
    bool m_closed = false, m_done = false;
    // Written by the thread alone, and read once it is done.
    QString m_error;
    bool m_rootClosed = false;
    std::thread m_thread;
};

SvgOutputFilter::SvgOutputFilter(QIODevice& out)
    : m_out(out), m_check(std::make_unique<Checker>()) {
    open(QIODevice::WriteOnly);
}

SvgOutputFilter::~SvgOutputFilter() = default;

qint64 SvgOutputFilter::writeData(const char* data, qint64 size) {
    m_pending.append(data, size);
    filter(false);
    return m_writeError.isEmpty() ? size : -1;
}

void SvgOutputFilter::filter(bool atEnd) {
    const auto* bytes = reinterpret_cast<const uchar*>(m_pending.constData());
    const qsizetype size = m_pending.size();
    qsizetype at = 0, kept = 0; // bytes [kept, at) are passed on as they are
    while (at < size) {
        const uchar lead = bytes[at];
        if ((lead >= 0x20 && lead < 0x80) || lead == '\t' || lead == '\n' || lead == '\r') {
            ++at;
            continue;
        }
        const int length = Utf8Characters::sequenceLength(lead);
        if (length > 0 && at + length > size && !atEnd)
            break; // the rest of it comes with the next write
        bool whole = length > 0 && at + length <= size;
        char32_t c = length == 1 ? lead : lead & (0xFF >> (length + 1));
        for (int k = 1; whole && k < length; ++k) {
            whole = (bytes[at + k] & 0xC0) == 0x80;
            c = c << 6 | (bytes[at + k] & 0x3F);
        }
        // Overlong forms and code points beyond Unicode are no characters.
        if (whole && ((length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10FFFF))))
            whole = false;
        if (whole && Utf8Characters::xmlCharacter(c)) {
            at += length;
            continue;
        }
        pass(QByteArrayView(m_pending).sliced(kept, at - kept));
        ++(m_inFontName ? m_leftOutOfFontName : m_leftOut);
        if (whole) {
            at += length;
        } else {
            // A broken sequence is one character left out, however many bytes it has.
            ++at;
            for (int k = 1; k < length && at < size && (bytes[at] & 0xC0) == 0x80; ++k)
                ++at;
        }
        kept = at;
    }
    pass(QByteArrayView(m_pending).sliced(kept, at - kept));
    m_pending.remove(0, at);
    check();
}

void SvgOutputFilter::pass(QByteArrayView bytes) {
    qsizetype at = 0;
    while (at < bytes.size()) {
        if (m_inFontName) {
            m_fontName += bytes[at++];
            if (m_fontName.endsWith(FontNameEnd)) {
                m_fontName.chop(FontNameEnd.size());
                endFontName();
                append(FontNameEnd);
            } else if (m_fontName.size() > MaxFontName) {
                endFontName();
            }
            continue;
        }
        // Up to the quote that opens a font name, or all of it.
        qsizetype end = bytes.size();
        for (qsizetype quote = bytes.indexOf('"', at); quote >= 0;
             quote = bytes.indexOf('"', quote + 1)) {
            if (opensFontName(bytes, quote + 1)) {
                end = quote + 1;
                m_inFontName = true;
                m_fontName.clear();
                break;
            }
        }
        append(bytes.sliced(at, end - at));
        at = end;
    }
}

bool SvgOutputFilter::opensFontName(QByteArrayView bytes, qsizetype end) const {
    const qsizetype length = FontNameStart.size();
    if (end >= length)
        return bytes.sliced(end - length, length) == FontNameStart;
    // The start of it was passed on before.
    const qsizetype before = length - end;
    return m_recent.size() >= before &&
           QByteArrayView(m_recent).last(before) == FontNameStart.first(before) &&
           bytes.first(end) == FontNameStart.sliced(before);
}

void SvgOutputFilter::endFontName() {
    append(escaped(m_fontName));
    m_inFontName = false;
    // Qt writes a font's name wherever it is used: what it lacks counts once.
    if (m_leftOutOfFontName > 0 && !m_fontNamesCounted.contains(m_fontName)) {
        m_fontNamesCounted.insert(m_fontName);
        m_leftOut += m_leftOutOfFontName;
    }
    m_leftOutOfFontName = 0;
}

void SvgOutputFilter::append(QByteArrayView bytes) {
    if (bytes.isEmpty() || !m_writeError.isEmpty())
        return;
    if (m_holding) {
        m_held += bytes;
        if (m_held.size() > 2 * HeldBytes) {
            passOn(QByteArrayView(m_held).chopped(HeldBytes));
            m_held.remove(0, m_held.size() - HeldBytes);
        }
    } else {
        m_held += bytes; // after the root's end tag, as written
    }
    m_unchecked += bytes;
    // The last bytes passed on, where a font name's opening may have begun.
    const qsizetype keep = FontNameStart.size();
    if (bytes.size() >= keep) {
        m_recent.resize(0);
        m_recent += bytes.last(keep);
    } else {
        m_recent += bytes;
        if (m_recent.size() > keep)
            m_recent.remove(0, m_recent.size() - keep);
    }
}

void SvgOutputFilter::passOn(QByteArrayView bytes) {
    if (bytes.isEmpty() || !m_writeError.isEmpty())
        return;
    if (m_out.write(bytes.data(), bytes.size()) != bytes.size())
        m_writeError = m_out.errorString();
}

QIODevice& SvgOutputFilter::beforeRootEnd() {
    filter(true);
    if (m_holding) {
        const qsizetype end = m_held.lastIndexOf(RootEnd);
        if (end < 0 || !m_held.sliced(end + RootEnd.size()).trimmed().isEmpty())
            throw QuilloError(QStringLiteral("The SVG writer did not end with the root element"));
        passOn(QByteArrayView(m_held).first(end));
        m_held.remove(0, end);
        m_holding = false;
    }
    if (!m_writeError.isEmpty())
        throw QuilloError(m_writeError);
    return m_out;
}

void SvgOutputFilter::check() {
    if (m_unchecked.size() >= CheckChunk)
        m_check->add(std::exchange(m_unchecked, QByteArray()));
}

void SvgOutputFilter::finish() {
    filter(true);
    if (m_inFontName)
        endFontName();
    passOn(m_held);
    m_held.clear();
    m_check->add(std::exchange(m_unchecked, QByteArray()));
    m_check->close();
    if (!m_writeError.isEmpty())
        throw QuilloError(m_writeError);
    QString error = m_check->error();
    if (error.isEmpty() && !m_check->rootClosed())
        error = QStringLiteral("it ends before its last element");
    if (!error.isEmpty())
        throw QuilloError(QStringLiteral("The SVG would not be well-formed XML: %1").arg(error));
}
