#pragma once
// The parts list: the components of a sheet counted per library entry and grouped by library category, the
// macros after them and, on request, each macro's contents indented below it. Pure text; the shell's window
// shows it.

#include <memory>
#include <vector>

#include <QString>
#include <QStringList>

namespace mx {

class TLibrary;
class TPlatine;

struct PartsListOptions {
    bool groupHeadings = true; // "--- category ---" and "--- Makros ---"
    bool expandMacros = false; // the contents of each macro, indented by 3 per level
};

// The libraries of the 60 categories, loaded once per list (a category without a readable file stays empty).
class TPartsCatalogue {
public:
    // Loads every category's file of the folder; read errors are collected, the entries read before them kept.
    explicit TPartsCatalogue(const QString& libraryFolder);
    ~TPartsCatalogue();
    TPartsCatalogue(const TPartsCatalogue&) = delete;
    TPartsCatalogue& operator=(const TPartsCatalogue&) = delete;

    // nullptr when the category's file does not exist.
    const TLibrary* Category(int n) const { return m_libraries.at(std::size_t(n)).get(); }
    const QStringList& Errors() const { return m_errors; }

private:
    std::vector<std::unique_ptr<TLibrary>> m_libraries;
    QStringList m_errors;
};

// Appends the lines of one sheet, each beginning with `indent` blanks.
void BuildPartsList(const TPlatine& sheet, int indent, const TPartsCatalogue& catalogue,
                    const PartsListOptions& options, QStringList& lines);

// The whole report: the title line ("Stückliste" in the current language), an empty line, then the sheet's
// lines.
QStringList PartsListReport(const TPlatine& sheet, const TPartsCatalogue& catalogue,
                            const PartsListOptions& options);

} // namespace mx
