#pragma once
// INI files with the semantics of the Windows profile functions, which the program's settings and run-state
// files were written against: section and key names ignore (ASCII) case, sections and keys keep their file
// order, values are verbatim text after the first '=' with surrounding blanks trimmed, the first of duplicate
// keys wins. Changes stay in memory until UpdateFile() (or the destructor) writes the whole file.

#include <memory>
#include <vector>

#include <QHash>
#include <QString>
#include <QStringList>

namespace mx {

class IniFile {
public:
    // Loads the file when it exists. Without a path the file lives in memory only (UpdateFile fails).
    explicit IniFile(const QString& path);
    // Loads `loadFrom` when `path` does not exist yet (a shipped default beside a per-user copy); writes go
    // to path.
    IniFile(const QString& path, const QString& loadFrom);
    // Writes pending changes; a failure here is only logged.
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    QString FileName() const { return m_path; }

    QString ReadString(const QString& section, const QString& key, const QString& def = QString()) const;
    void WriteString(const QString& section, const QString& key, const QString& value);
    // Leading optional sign and digits ("12abc" is 12), hexadecimal with "0x" or "$"; anything else gives
    // def.
    int ReadInteger(const QString& section, const QString& key, int def) const;
    void WriteInteger(const QString& section, const QString& key, int value);
    // Stored as "1"/"0"; any nonzero integer reads as true.
    bool ReadBool(const QString& section, const QString& key, bool def) const;
    void WriteBool(const QString& section, const QString& key, bool value);
    // '.' on disk; ',' is accepted as decimal separator on read.
    double ReadFloat(const QString& section, const QString& key, double def) const;
    void WriteFloat(const QString& section, const QString& key, double value);

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    // Key names of a section in file order.
    QStringList ReadSection(const QString& section) const;
    QStringList ReadSections() const;
    // "key=value" lines of a section in file order.
    QStringList ReadSectionValues(const QString& section) const;
    void EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& key);

    // Writes the file atomically (creating its folder) when anything changed; false when the write failed,
    // ErrorString() then says why.
    bool UpdateFile();
    bool IsModified() const { return m_dirty; }
    QString ErrorString() const { return m_error; }

    // Reads the file again as it is on disk now (the file it was loaded from while `path` does not exist),
    // dropping changes not yet written: a file kept open sees what another program wrote since, and a write
    // that follows changes only its own keys in that. A file without a path stays as it is.
    void Reload();

    // The file's text as UpdateFile() writes it.
    QByteArray ToBytes() const;
    // Replaces the content by a file's bytes: UTF-8, or Windows-1252 when they are not valid UTF-8.
    void LoadFromBytes(const QByteArray& bytes);

private:
    struct Line {
        QString key;   // empty for a comment, blank or other line
        QString value; // for key lines
        QString raw;   // the line as read, written again while the key line is unchanged
    };
    struct Section {
        QString name;
        bool preamble = false; // lines before the first section header
        std::vector<Line> lines;
        QHash<QString, std::size_t> keyIndex; // lower-case key → first line with that key
        void reindex();
    };

    void load(const QString& path);
    const Section* findSection(const QString& name) const;
    Section& sectionForWrite(const QString& name);
    const Line* findLine(const QString& section, const QString& key) const;
    void reindex();

    QString m_path;
    QString m_loadFrom;
    std::vector<std::unique_ptr<Section>> m_sections;
    QHash<QString, std::size_t> m_sectionIndex; // lower-case name → first section with that name
    bool m_dirty = false;
    QString m_error;
};

// ASCII-only lower case, the case rule of the profile functions' names.
QString IniFoldCase(const QString& name);

// A settings file under the program folder ("Settings\SPEED.INI"): read from the per-user copy or the shipped
// one, written to the per-user copy when the program folder is read-only.
std::unique_ptr<IniFile> OpenProgramIni(const QString& relative);

} // namespace mx
