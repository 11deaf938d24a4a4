/*
 * Counts a sheet's components against the entries of the library files and writes the result as
 * text lines. The catalogue loads one library per category up front; the list then follows
 * category and entry order, so a component that matches no entry gets no line. Macros come
 * afterwards, grouped by name and, if asked for, expanded by a recursive call with a deeper
 * indent. All calls append to the same list, which the report starts with its title.
 */
#include "core/parts_list.h"

#include <QFileInfo>

#include "core/library_categories.h"
#include "core/library_file.h"
#include "core/macro.h"
#include "core/sheet.h"
#include "core/translation.h"
#include "platform/text.h"

namespace mx {

namespace {

// Classes counted per input count (gates, D/A converter) or per output count (A/D converter).
bool countsByInputs(const std::string& cls)
{
    for (const char* c : {"TBTAnd", "TBTNand", "TBTOr", "TBTNor", "TBTExor", "TBTDAC"})
        if (cls == c)
            return true;
    return false;
}

bool sameEntry(const TBauteil* obj, const TBauteil* entry)
{
    if (obj->ClassName() != entry->ClassName())
        return false;
    if (!IsHardwareComponent(entry))
        return true;
    // Hardware components of one class are told apart by their device class. While no lookup is
    // set, the class name alone decides, and such a component counts under every entry of its
    // class.
    const auto& device = HardwareDeviceClassName();
    return !device || device(obj) == device(entry);
}

QString line(int indent, int count, const TBauteil* entry)
{
    return QString(indent, QLatin1Char(' ')) + QString::number(count) + QStringLiteral("x ") +
           AnsiToQ(DisplayNameOneLine(entry));
}

} // namespace

TPartsCatalogue::TPartsCatalogue(const QString& libraryFolder)
{
    // One slot per category, so that the index stays the category number; a category without a
    // file keeps a null slot, which the list skips.
    m_libraries.resize(kLibraryCategoryCount);
    for (int n = 0; n < kLibraryCategoryCount; ++n) {
        const QString path = LibraryFilePath(libraryFolder, n);
        if (!QFileInfo(path).isFile())
            continue;
        auto library = std::make_unique<TLibrary>();
        try {
            library->LoadFromFile(path);
        } catch (const std::exception& e) {
            // A failed load does not stop the others: its message is kept, and the library stays
            // in its slot with the entries it holds by then.
            m_errors << QStringLiteral("%1: %2").arg(path, QString::fromUtf8(e.what()));
        }
        m_libraries[std::size_t(n)] = std::move(library);
    }
}

TPartsCatalogue::~TPartsCatalogue() = default;

void BuildPartsList(const TPlatine& sheet, int indent, const TPartsCatalogue& catalogue,
                    const PartsListOptions& options, QStringList& lines)
{
    const QString blanks(indent, QLatin1Char(' '));
    for (int n = 0; n < kLibraryCategoryCount; ++n) {
        const TLibrary* library = catalogue.Category(n);
        if (!library)
            continue;
        // The heading waits for the first entry found on the sheet, so a category without any
        // leaves no heading behind.
        bool heading = false;
        for (const auto& entryPtr : library->Entries()) {
            const TBauteil* entry = entryPtr.get();
            std::vector<const TIOBauteil*> found;
            for (const auto& obj : sheet.Objects())
                if (sameEntry(obj.get(), entry))
                    if (auto* comp = dynamic_cast<const TIOBauteil*>(obj.get()))
                        found.push_back(comp);
            if (found.empty())
                continue;
            if (options.groupHeadings && !heading) {
                lines << QString();
                // Captions carry a literal ampersand doubled, so "A && B" is printed as "A & B".
                lines << blanks + QStringLiteral("--- ") + LibraryCategoryCaption(n).replace(
                                                              QStringLiteral("&&"), QStringLiteral("&")) +
                             QStringLiteral(" ---");
                heading = true;
            }
            const std::string cls = entry->ClassName();
            const bool byInputs = countsByInputs(cls);
            const bool byOutputs = cls == "TBTADC";
            if (byInputs || byOutputs) {
                // One line per pin count in use: three gates with 2 inputs and two with 4 give a
                // "3x" line ending in "2 Eingänge" and a "2x" line ending in "4 Eingänge".
                for (int j = 2; j <= 16; ++j) {
                    int count = 0;
                    for (const TIOBauteil* comp : found)
                        count += (byInputs ? comp->InputCount : comp->OutputCount) == j;
                    if (count > 0)
                        lines << line(indent, count, entry) + QStringLiteral(", ") + QString::number(j) +
                                     QString::fromUtf8(byInputs ? " Eingänge" : " Ausgänge");
                }
            } else {
                lines << line(indent, int(found.size()), entry);
            }
        }
    }

    std::vector<const TMakro*> macros;
    for (const auto& obj : sheet.Objects())
        if (auto* macro = dynamic_cast<const TMakro*>(obj.get()))
            macros.push_back(macro);
    // Marks macros already counted under an earlier one of the same name. With the names A, B, A
    // the first pass counts 2 and marks the last, B gives 1, and the third pass is skipped.
    std::vector<bool> listed(macros.size(), false);
    qsizetype mark = lines.size();
    if (options.groupHeadings) {
        lines << QString();
        lines << blanks + Lang3Q("--- Makros ---", "--- Macros ---", "--- Macros ---");
        mark = lines.size();
    }
    for (std::size_t i = 0; i < macros.size(); ++i) {
        if (listed[i])
            continue;
        listed[i] = true;
        int count = 1;
        for (std::size_t k = i + 1; k < macros.size(); ++k)
            if (!listed[k] && macros[k]->Name == macros[i]->Name) {
                listed[k] = true;
                ++count;
            }
        lines << blanks + QString::number(count) + QStringLiteral("x ") + AnsiToQ(macros[i]->Name);
        // The first macro of a name stands for all of them: its inner sheet is listed once, with
        // the counts of a single macro, not multiplied.
        if (options.expandMacros) {
            if (const TPlatine* inner = macros[i]->InnerSheet())
                BuildPartsList(*inner, indent + 3, catalogue, options, lines);
            lines << QString();
        }
    }
    // Nothing was added since the mark, so the blank line and the macro heading are taken off
    // again.
    if (options.groupHeadings && lines.size() == mark)
        lines.resize(lines.size() - 2);
}

QStringList PartsListReport(const TPlatine& sheet, const TPartsCatalogue& catalogue,
                            const PartsListOptions& options)
{
    QStringList lines;
    lines << Lang3Q("Stückliste", "Components list", "Liste de composants");
    lines << QString();
    BuildPartsList(sheet, 0, catalogue, options, lines);
    return lines;
}

} // namespace mx
