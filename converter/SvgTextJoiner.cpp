// SPDX-License-Identifier: GPL-3.0-or-later
#include "converter/SvgTextJoiner.h"

#include "converter/Utf8Characters.h"

namespace {

// A piece longer than this is passed on as it is, unjoined: no text of one character is.
constexpr qsizetype MaxPiece = 1 << 20;

constexpr QByteArrayView TextStart = "<text ";
constexpr QByteArrayView TextEnd = "</text>";
constexpr QByteArrayView GroupStart = "<g ";
constexpr QByteArrayView GroupEnd = "</g>";
// How Qt's writer ends a group's opening tag, whose attributes span lines.
constexpr QByteArrayView GroupOpeningEnd = "\n>\n";

// Whether bytes are one character as Qt writes it (escaped or as UTF-8) that the output keeps:
// a character the XML filter after us leaves out would shift every x after it.
bool oneCharacter(QByteArrayView bytes) {
    if (bytes.startsWith('&'))
        return bytes == "&amp;" || bytes == "&lt;" || bytes == "&gt;" || bytes == "&quot;";
    const std::optional<char32_t> c = Utf8Characters::single(bytes);
    return c && *c >= 0x20 && *c != '<' && Utf8Characters::xmlCharacter(*c);
}

// Whether bytes hold only the line ends and spaces Qt writes between elements.
bool blank(QByteArrayView bytes) {
    for (char c : bytes)
        if (c != '\n' && c != ' ')
            return false;
    return true;
}

// Whether bytes may be the start of the blank and the group opening that follow a closing.
bool mayOpenGroup(QByteArrayView bytes) {
    qsizetype blankEnd = 0;
    while (blankEnd < bytes.size() && (bytes[blankEnd] == '\n' || bytes[blankEnd] == ' '))
        ++blankEnd;
    const QByteArrayView rest = bytes.sliced(blankEnd);
    return rest.size() < GroupStart.size() && GroupStart.startsWith(rest);
}

} // namespace

SvgTextJoiner::SvgTextJoiner(QIODevice& out) : m_out(out) {
    open(QIODevice::WriteOnly);
}

qint64 SvgTextJoiner::writeData(const char* data, qint64 size) {
    m_pending.append(data, size);
    process(false);
    return m_failed ? -1 : size;
}

bool SvgTextJoiner::finish() {
    process(true);
    flushHeld();
    return !m_failed;
}

void SvgTextJoiner::process(bool atEnd) {
    qsizetype at = 0;
    while (at < m_pending.size()) {
        const QByteArrayView rest = QByteArrayView(m_pending).sliced(at);
        // The length of the whole piece at the start of rest; 0 while it is incomplete.
        qsizetype length = 0;
        enum { Text, Regroup, Group, Other } kind = Other;
        qsizetype opening = 0; // where the group's opening starts, for Regroup and Group
        if (rest.startsWith(TextStart)) {
            const qsizetype end = rest.indexOf(TextEnd);
            if (end >= 0 && end + TextEnd.size() < rest.size()) {
                kind = Text;
                length = end + TextEnd.size() + (rest[end + TextEnd.size()] == '\n' ? 1 : 0);
            }
        } else if (rest.startsWith(GroupStart) || rest.startsWith(GroupEnd)) {
            opening = rest.startsWith(GroupStart) ? 0 : rest.indexOf(GroupStart);
            const bool regroup = opening > 0 && blank(rest.sliced(4, opening - 4));
            const qsizetype end = rest.indexOf(GroupOpeningEnd, opening);
            if ((opening == 0 || regroup) && end >= 0) {
                kind = opening == 0 ? Group : Regroup;
                length = end + GroupOpeningEnd.size();
            } else if (opening < 0 && !atEnd && mayOpenGroup(rest.sliced(GroupEnd.size()))) {
                // What follows the closing has not come yet.
            } else if (opening < 0 || (opening > 0 && !regroup)) {
                // A closing group followed by anything else: a line like any other.
                length = rest.indexOf('\n') + 1;
            }
        } else {
            length = rest.indexOf('\n') + 1;
        }
        if (length == 0) {
            if (!atEnd && rest.size() <= MaxPiece)
                break; // the rest of it comes with the next write
            length = rest.size();
            kind = Other;
        }
        const QByteArrayView piece = rest.first(length);
        switch (kind) {
        case Text:
            if (!takeText(piece)) {
                flushHeld();
                pass(piece);
            }
            break;
        case Regroup: {
            const QByteArrayView group = piece.sliced(opening);
            if (!m_heldCharacters.isEmpty() && m_heldRegroup.isEmpty() && group == m_group) {
                m_heldRegroup = piece.toByteArray();
            } else {
                flushHeld();
                pass(piece);
            }
            m_group = group.toByteArray();
            break;
        }
        case Group:
            flushHeld();
            pass(piece);
            m_group = piece.toByteArray();
            break;
        case Other:
            flushHeld();
            pass(piece);
            break;
        }
        at += length;
    }
    m_pending.remove(0, at);
}

bool SvgTextJoiner::takeText(QByteArrayView element) {
    // <text ... x="X" y="Y" ...font attributes... >C</text>: the attributes before x are the
    // writer's own (colours and flags), those after may hold any font name.
    const qsizetype x = element.indexOf(" x=\"");
    if (x < 0)
        return false;
    const qsizetype xStart = x + 4;
    const qsizetype xEnd = element.indexOf('"', xStart);
    const qsizetype close = element.lastIndexOf(TextEnd);
    if (xEnd < 0 || close < 0 || !element.sliced(xEnd).startsWith("\" y=\""))
        return false;
    const qsizetype tagEnd = element.first(close).lastIndexOf('>');
    if (tagEnd < xEnd)
        return false;
    const QByteArrayView characters = element.sliced(tagEnd + 1, close - tagEnd - 1);
    if (!oneCharacter(characters))
        return false;
    const QByteArrayView head = element.first(xStart);
    const QByteArrayView tail = element.sliced(xEnd, tagEnd + 1 - xEnd);
    const QByteArrayView end = element.sliced(close);
    if (!m_heldCharacters.isEmpty() && head == m_heldHead && tail == m_heldTail &&
        end == m_heldEnd) {
        m_heldX += ' ';
        m_heldX += element.sliced(xStart, xEnd - xStart);
        m_heldCharacters += characters;
        // The group closed and opened again between the two is the same group: left out.
        m_heldRegroup.clear();
        return true;
    }
    flushHeld();
    m_heldHead = head.toByteArray();
    m_heldX = element.sliced(xStart, xEnd - xStart).toByteArray();
    m_heldTail = tail.toByteArray();
    m_heldCharacters = characters.toByteArray();
    m_heldEnd = end.toByteArray();
    return true;
}

void SvgTextJoiner::flushHeld() {
    if (m_heldCharacters.isEmpty())
        return;
    pass(m_heldHead);
    pass(m_heldX);
    pass(m_heldTail);
    pass(m_heldCharacters);
    pass(m_heldEnd);
    pass(m_heldRegroup);
    m_heldCharacters.clear();
    m_heldRegroup.clear();
}

void SvgTextJoiner::pass(QByteArrayView bytes) {
    if (bytes.isEmpty() || m_failed)
        return;
    m_failed = m_out.write(bytes.data(), bytes.size()) != bytes.size();
}
