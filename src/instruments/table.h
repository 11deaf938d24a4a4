#pragma once
// The table: the element TTabelle keeps rows of formatted values in a string grid (row 0 holds the column
// headers, shown as the view's header) and exports them as a ";"-separated text file, as TAB-separated
// clipboard text and to a spreadsheet, word processor or text editor; the component TBTTabelle appends a row
// on each falling edge of "|Add" and clears the table while "/RST" is low. The rows are not stored.

#include <array>
#include <deque>
#include <functional>
#include <vector>

#include <QAbstractTableModel>
#include <QPointer>
#include <QTableView>

#include "core/grundbt.h"
#include "core/numtext.h"
#include "instruments/table_export.h"
#include "panel/fp_element.h"

class QMenu;

namespace mx {

// A string grid: cells by column and row (row 0 the fixed header row). A row may hold cells beyond the
// column count; they show once the grid has that many columns.
class TMyStringGrid : public QTableView {
public:
    explicit TMyStringGrid(QWidget* parent = nullptr);
    ~TMyStringGrid() override;

    int RowCount() const { return int(m_rows.size()); }
    void SetRowCount(int n);
    int ColCount() const { return m_colCount; }
    void SetColCount(int n);
    AnsiString Cell(int col, int row) const;
    void SetCell(int col, int row, const AnsiString& text);
    // Replaces a whole row's cells at once.
    void SetRow(int row, std::vector<AnsiString> cells);
    // Removes a row; the rows below move up.
    void DeleteRow(int row);
    int ColWidth(int col) const;
    void SetColWidth(int col, int width);
    void SetDefaultRowHeight(int h);
    // Data rows in view, and the first one shown (1 = the first data row).
    int VisibleRowCount() const;
    void SetTopRow(int row);
    int TopRow() const { return m_topRow; }

    TColor FixedColor = TColor(0xFF00000F); // the header's colour (a system colour: the button face)
    void ApplyColours(TColor fontColour, TColor background);

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    class Model;
    Model* m_model;
    std::deque<std::vector<AnsiString>> m_rows;
    int m_colCount = 2;
    int m_topRow = 1;
    friend class Model;
};

class TTabelle : public TFP_Element {
    MX_CLASS(TTabelle, TFP_Element)
public:
    static constexpr int kMaxRows = 30000;
    static constexpr int kMaxChannels = 64;

    TTabelle();
    ~TTabelle() override;

    TMyStringGrid* Grid = nullptr;
    std::array<TFormat, 65> Formats;
    AnsiString WordTemplate;
    AnsiString ExcelTemplate;
    // A template as an export finds it (ResolveDataFile); the compiler copies the same. Empty without a name.
    static QString TemplateFile(const AnsiString& templateName);
    TColor FontColour = 0;
    std::function<void(QObject* sender)> AddRequest;
    QMenu* PopupMenu = nullptr;

    int Kanal() const { return m_kanal; }
    void SetKanal(int value);
    // Data rows added since the last clear (a cleared grid still shows one empty row).
    int DataRows() const { return m_dataRows; }

    void ClearTable();
    std::vector<AnsiString> BuildTableText() const;
    // The ";"-separated lines of the text file (without line ends).
    std::vector<AnsiString> BuildFileLines() const;
    void CopyToClipboard();
    void ExportToTextFile();
    bool WriteTextFile(const QString& path) const;
    void ExportToExcel();
    void ExportToWord();
    void ExportToNotepad();
    void MenuAction(int action);
    // Appends one row (the component fills it); returns its index.
    int AppendRow();

    // The save dialog of the text export (tests replace it): the chosen file or empty.
    using FileChooser = std::function<QString(const QString& filter)>;
    static FileChooser SetFileChooser(FileChooser chooser);

    void SaveElementData(TWriter& writer) override;
    void LoadElementData(TReader& reader, int version) override;
    int EditElementProperties() override;
    void SetHintergrundFarbe(TColor c) override;
    void WriteHtmlDetails(QStringList& lines) override;

protected:
    void contextMenuEvent(QContextMenuEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void hotkeyDown(THotkey& h);
    void hotkeyUp(THotkey& h);
    void applyGridFont();
    // Hands the table's text on with the template as TemplateFile finds it.
    void exportTo(ExportTarget target, const AnsiString& templateName);
    int m_kanal = 0;
    int m_dataRows = 0;
    QFont m_font;
    int m_readFontHeight = 0; // the record's font height (StoredWindowsFontHeight)
};

// The header words of the time and date columns in the current language.
AnsiString TableTimeWord();
AnsiString TableDateWord();

class TBTTabelle : public TBTFront {
    MX_CLASS(TBTTabelle, TBTFront)
public:
    bool PreviousAdd = false;

    void Create() override;
    void PaintSymbol(QPainter& canvas) override;
    int EditProperties() override;
    void Calculate() override;
    void ResetRun() override;
    // The rows stay after the run until the next run start, "/RST" or "= RST" (an export after the stop
    // writes them): unlike the base, the stop does not reset.
    void StopRun() override {}
    void NameInputs() override;
    AnsiString GetDisplayName() const override;
    void SetFrontElement(IFrontElement* element) override;
    void CheckStoredPins() const override;

    void AddRow();
    TTabelle* Table() const { return m_table.data(); }

protected:
    TBTTabelle() = default;

private:
    QPointer<TTabelle> m_table;
};

} // namespace mx
