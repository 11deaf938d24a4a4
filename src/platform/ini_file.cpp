/*
 * Parses INI text into an ordered list of sections, each an ordered list of lines, and writes that
 * list back, so comments, blanks and order survive an edit. Reads go through two hash indexes,
 * from folded section name to section and from folded key to line. The indexes hold positions, so
 * whatever inserts or removes a section or key line must bring them up to date before the next
 * look-up. Edits set a dirty flag, which UpdateFile clears after a successful write and the
 * destructor checks for changes still pending.
 */
#include "platform/ini_file.h"

#include <climits>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace mx {

namespace {

// A value or name must stay on its line: a line break in it would start new keys or sections on the next
// read.
QString oneLine(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Accepts a sign, then a "0x" or "$" prefix, then digits: "-0x10" gives -16 and "$1F" gives 31. A
// leading zero alone does not change the base, so "010" is 10. On failure `result` is left as it
// was.
bool parseInteger(const QString& text, int& result)
{
    const QString s = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s.at(i) == QLatin1Char('-') || s.at(i) == QLatin1Char('+')))
        negative = s.at(i++) == QLatin1Char('-');
    int base = 10;
    if (i + 1 < s.size() && s.at(i) == QLatin1Char('0') &&
        (s.at(i + 1) == QLatin1Char('x') || s.at(i + 1) == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    } else if (i < s.size() && s.at(i) == QLatin1Char('$')) {
        base = 16;
        ++i;
    }
    qint64 value = 0;
    int digits = 0;
    for (; i < s.size(); ++i) {
        const int d = hexDigit(s.at(i));
        // hexDigit also knows a to f, so the comparison with the base is what stops a decimal
        // number at a letter.
        if (d < 0 || d >= base)
            break; // the leading digits count, the rest is ignored
        value = value * base + d;
        // Checked after each digit, so the 64-bit value cannot overflow however long the text is.
        if (value > 0xFFFFFFFFLL)
            return false;
        ++digits;
    }
    if (digits == 0)
        return false;
    if (base == 16 && !negative && value > 0x7FFFFFFFLL)
        value -= 0x100000000LL; // "0xFFFFFFFF" is -1, as the 32-bit value it was written from
    if (negative)
        value = -value;
    // Comes after the sign is applied, so "-2147483648" passes while "2147483648" fails. Signed
    // hexadecimal skips the wrap above: "-0xFFFFFFFF" is out of range here.
    if (value < INT_MIN || value > INT_MAX)
        return false;
    result = int(value);
    return true;
}

} // namespace

// Changes only A to Z, so "SPEED" and "speed" match while "Ä" and "ä" stay different names. Both
// the stored names and the names looked up must pass through here, or they would not meet in the
// indexes.
QString IniFoldCase(const QString& name)
{
    QString result = name;
    for (QChar& c : result)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + 32);
    return result;
}

void IniFile::Section::reindex()
{
    keyIndex.clear();
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (!lines[i].key.isEmpty()) {
            const QString folded = IniFoldCase(lines[i].key);
            if (!keyIndex.contains(folded)) // the first of duplicate keys wins
                keyIndex.insert(folded, i);
        }
}

IniFile::IniFile(const QString& path) : m_path(path)
{
    load(path);
}

IniFile::IniFile(const QString& path, const QString& loadFrom) : m_path(path), m_loadFrom(loadFrom)
{
    // The condition groups as (exists or no fallback) ? path : loadFrom. m_path stays the target
    // of writes even when the content came from loadFrom.
    load(QFileInfo::exists(path) || loadFrom.isEmpty() ? path : loadFrom);
}

void IniFile::Reload()
{
    if (m_path.isEmpty())
        return;
    // Emptied first because load() returns without touching the content when the file is missing
    // or cannot be opened; the old entries would otherwise stay.
    LoadFromBytes({});
    load(QFileInfo::exists(m_path) || m_loadFrom.isEmpty() ? m_path : m_loadFrom);
    m_dirty = false;
}

IniFile::~IniFile()
{
    // A file without a path lives in memory only.
    if (!m_dirty || m_path.isEmpty())
        return;
    // An exception that leaves a destructor ends the program, so every failure stops here as a log
    // message.
    try {
        if (!UpdateFile())
            qWarning().noquote() << QStringLiteral("The settings file %1 could not be written.").arg(m_path);
    } catch (...) {
        qWarning().noquote() << QStringLiteral("The settings file %1 could not be written.").arg(m_path);
    }
}

void IniFile::load(const QString& path)
{
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << QStringLiteral("The settings file %1 could not be read.").arg(path);
        return;
    }
    LoadFromBytes(file.readAll());
    // LoadFromBytes marks the content as changed; content just read from disk has nothing to
    // write.
    m_dirty = false;
}

// Splits the text into lines and collects them in `current`, which moves to m_sections when the
// next header or the end of the text arrives. The first section is the preamble, even when it has
// no lines. The content counts as changed afterwards, since a direct caller has replaced what the
// file holds.
void IniFile::LoadFromBytes(const QByteArray& bytes)
{
    m_sections.clear();
    const QString text = DecodeTextFile(bytes);

    auto current = std::make_unique<Section>();
    current->preamble = true;
    const qsizetype n = text.size();
    qsizetype start = 0;
    while (start < n) {
        qsizetype end = start;
        while (end < n && text.at(end) != QLatin1Char('\n') && text.at(end) != QLatin1Char('\r'))
            ++end;
        const QString raw = text.mid(start, end - start);
        start = end + 1;
        // "\r\n" is one line break: without this step each such line would be followed by an extra
        // blank one. A break at the very end adds no line, so loading and saving repeatedly does
        // not make the file grow.
        if (end + 1 < n && text.at(end) == QLatin1Char('\r') && text.at(end + 1) == QLatin1Char('\n'))
            ++start;

        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // The last bracket ends the name, so "[a]b]" names the section "a]b". A line without a
            // closing bracket falls through and is kept as an ordinary line.
            const qsizetype close = line.lastIndexOf(QLatin1Char(']'));
            if (close > 0) {
                m_sections.push_back(std::move(current));
                current = std::make_unique<Section>();
                current->name = line.mid(1, close - 1).trimmed();
                continue;
            }
        }
        Line entry;
        entry.raw = raw;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // The line is trimmed, so an '=' beyond position 0 ensures a non-empty key, which is how
        // key lines are told from others elsewhere. " size = a=b " gives key "size" and value
        // "a=b"; "=x" is kept only as raw text.
        if (!line.startsWith(QLatin1Char(';')) && eq > 0) {
            entry.key = line.left(eq).trimmed();
            entry.value = line.mid(eq + 1).trimmed();
        }
        current->lines.push_back(std::move(entry));
    }
    m_sections.push_back(std::move(current));
    reindex();
    m_dirty = true;
}

void IniFile::reindex()
{
    m_sectionIndex.clear();
    for (std::size_t i = 0; i < m_sections.size(); ++i) {
        Section& s = *m_sections[i];
        s.reindex();
        const QString folded = IniFoldCase(s.name);
        if (!s.preamble && !m_sectionIndex.contains(folded)) // look-ups see the first of duplicate sections
            m_sectionIndex.insert(folded, i);
    }
}

const IniFile::Section* IniFile::findSection(const QString& name) const
{
    const auto it = m_sectionIndex.constFind(IniFoldCase(name.trimmed()));
    return it == m_sectionIndex.constEnd() ? nullptr : m_sections[*it].get();
}

// Returns the first section of that name or appends a new one. The sections are held by pointer,
// so a returned reference stays valid when m_sections grows, until that section is erased or the
// content is reloaded.
IniFile::Section& IniFile::sectionForWrite(const QString& name)
{
    if (const Section* s = findSection(name))
        return const_cast<Section&>(*s);
    // A blank line between the previous content and the new section, as people write them.
    if (!m_sections.empty()) {
        Section& last = *m_sections.back();
        if (!last.lines.empty() && !last.lines.back().raw.trimmed().isEmpty())
            last.lines.push_back(Line{});
        // A header without lines also gets its blank line. An empty preamble does not, so a new
        // file starts directly with its first header.
        if (last.lines.empty() && !last.preamble)
            last.lines.push_back(Line{});
    }
    auto section = std::make_unique<Section>();
    section->name = oneLine(name).trimmed();
    // Taken before the push_back, when the size is the position the new section is about to get.
    m_sectionIndex.insert(IniFoldCase(section->name), m_sections.size());
    m_sections.push_back(std::move(section));
    m_dirty = true;
    return *m_sections.back();
}

// The pointer leads into the section's vector, so it holds only until that section's lines change.
const IniFile::Line* IniFile::findLine(const QString& section, const QString& key) const
{
    const Section* s = findSection(section);
    if (!s)
        return nullptr;
    const auto it = s->keyIndex.constFind(IniFoldCase(key.trimmed()));
    return it == s->keyIndex.constEnd() ? nullptr : &s->lines[*it];
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& def) const
{
    const Line* line = findLine(section, key);
    return line ? line->value : def;
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    const QString name = oneLine(key).trimmed();
    const QString text = oneLine(value);
    if (name.isEmpty())
        return;
    Section& s = sectionForWrite(section);
    const auto it = s.keyIndex.constFind(IniFoldCase(name));
    if (it != s.keyIndex.constEnd()) {
        Line& line = s.lines[*it];
        // Writing the value a line was loaded with changes nothing and leaves the file unmodified.
        // Otherwise clearing `raw` makes ToBytes compose the line from key and value, which drops
        // its original spacing.
        if (line.value != text || line.raw.isEmpty()) {
            line.value = text;
            line.raw.clear();
            m_dirty = true;
        }
        return;
    }
    // After the section's last non-blank line, so blank separator lines stay at its end.
    std::size_t pos = s.lines.size();
    // The key must be tested too, because a key line written in memory has an empty `raw` and
    // would pass for a blank. With "a=1" and a blank line, a new "b=2" goes between them.
    while (pos > 0 && s.lines[pos - 1].key.isEmpty() && s.lines[pos - 1].raw.trimmed().isEmpty())
        --pos;
    s.lines.insert(s.lines.begin() + std::ptrdiff_t(pos), Line{name, text, QString()});
    // The insertion may have shifted later lines, and the new key has to become findable.
    s.reindex();
    m_dirty = true;
}

int IniFile::ReadInteger(const QString& section, const QString& key, int def) const
{
    const Line* line = findLine(section, key);
    int value = def;
    if (line && parseInteger(line->value, value))
        return value;
    return def;
}

void IniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    WriteString(section, key, QString::number(value));
}

// Text that does not start as a number, such as "true", gives the default.
bool IniFile::ReadBool(const QString& section, const QString& key, bool def) const
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

double IniFile::ReadFloat(const QString& section, const QString& key, double def) const
{
    const Line* line = findLine(section, key);
    if (!line)
        return def;
    QString s = line->value.trimmed();
    // "1,5" reads as 1.5, but "1,234.5" becomes "1.234.5" and gives the default. Unlike
    // ReadInteger, the whole text has to be a number.
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = QLocale::c().toDouble(s, &ok);
    return ok ? value : def;
}

void IniFile::WriteFloat(const QString& section, const QString& key, double value)
{
    // Writes the fewest digits that read back as the same double, so 0.1 is stored as "0.1".
    WriteString(section, key, QString::number(value, 'g', QLocale::FloatingPointShortest));
}

bool IniFile::SectionExists(const QString& section) const
{
    return findSection(section) != nullptr;
}

bool IniFile::ValueExists(const QString& section, const QString& key) const
{
    return findLine(section, key) != nullptr;
}

QStringList IniFile::ReadSection(const QString& section) const
{
    QStringList keys;
    if (const Section* s = findSection(section))
        for (std::size_t i = 0; i < s->lines.size(); ++i) {
            const Line& line = s->lines[i];
            // Lists a key only at the line the index points to: with "a=1" and "A=2" the result
            // holds just "a", the line ReadString answers from.
            if (!line.key.isEmpty() && s->keyIndex.value(IniFoldCase(line.key)) == i)
                keys << line.key;
        }
    return keys;
}

QStringList IniFile::ReadSections() const
{
    QStringList names;
    for (std::size_t i = 0; i < m_sections.size(); ++i) {
        const Section& s = *m_sections[i];
        if (!s.preamble && m_sectionIndex.value(IniFoldCase(s.name)) == i)
            names << s.name;
    }
    return names;
}

QStringList IniFile::ReadSectionValues(const QString& section) const
{
    QStringList values;
    if (const Section* s = findSection(section))
        for (std::size_t i = 0; i < s->lines.size(); ++i) {
            const Line& line = s->lines[i];
            if (!line.key.isEmpty() && s->keyIndex.value(IniFoldCase(line.key)) == i)
                values << line.key + QLatin1Char('=') + line.value;
        }
    return values;
}

// Removes every section of that name, because a remaining duplicate would become visible in place
// of the first. DeleteKey does the same with duplicate keys.
void IniFile::EraseSection(const QString& section)
{
    const QString folded = IniFoldCase(section.trimmed());
    const auto before = m_sections.size();
    std::erase_if(m_sections, [&](const std::unique_ptr<Section>& s) {
        return !s->preamble && IniFoldCase(s->name) == folded;
    });
    if (m_sections.size() != before) {
        reindex();
        m_dirty = true;
    }
}

void IniFile::DeleteKey(const QString& section, const QString& key)
{
    const Section* found = findSection(section);
    if (!found)
        return;
    Section& s = const_cast<Section&>(*found);
    const QString folded = IniFoldCase(key.trimmed());
    const auto before = s.lines.size();
    std::erase_if(s.lines,
                  [&](const Line& line) { return !line.key.isEmpty() && IniFoldCase(line.key) == folded; });
    if (s.lines.size() != before) {
        s.reindex();
        m_dirty = true;
    }
}

// Unchanged lines go out as read; changed and new ones as key=value. Line ends become "\r\n" and
// the encoding UTF-8, whatever the loaded file used.
QByteArray IniFile::ToBytes() const
{
    QString text;
    for (const auto& s : m_sections) {
        if (!s->preamble)
            text += QLatin1Char('[') + s->name + QStringLiteral("]\r\n");
        for (const Line& line : s->lines) {
            if (!line.raw.isEmpty() || line.key.isEmpty())
                text += line.raw;
            else
                text += line.key + QLatin1Char('=') + line.value;
            text += QStringLiteral("\r\n");
        }
    }
    return text.toUtf8();
}

bool IniFile::UpdateFile()
{
    if (!m_dirty)
        return true;
    m_error.clear();
    if (m_path.isEmpty())
        return false;
    // A folder that cannot be made shows in the write, which tells the true cause (a file in its place).
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    if (!WriteFileAtomically(m_path, ToBytes(), &m_error))
        return false;
    // Cleared only after a successful write, so a failed one stays pending and a later call, or
    // the destructor, tries again.
    m_dirty = false;
    return true;
}

std::unique_ptr<IniFile> OpenProgramIni(const QString& relative)
{
    // The first path takes the writes and is read as soon as it exists; the second serves only
    // until then. A write stores the whole content, so the defaults are copied along with the
    // change.
    return std::make_unique<IniFile>(WritableProgramPath(relative), ProgramPath(relative));
}

} // namespace mx
