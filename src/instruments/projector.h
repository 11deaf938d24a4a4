#pragma once
// TProjektor: the slide projector's panel element. It holds a list of picture files and shows the one whose
// number PictureIndex names (1 = first); the element keeps its height and takes the picture's aspect for its
// width. TProjektor_Dlg edits the list with a preview.

#include <vector>

#include <QDialog>
#include <QImage>

#include "panel/fp_element.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace mx {

class TProjektor : public TFP_Element {
    MX_CLASS(TProjektor, TFP_Element)
public:
    TProjektor();

    std::vector<AnsiString> Pictures;
    QWidget* Slide = nullptr; // shows SlideImage stretched; transparent for the mouse
    QImage SlideImage;

    int PictureIndex() const { return m_pictureIndex; }
    // The file of picture i (from 0) as the projector finds it (ResolveDataFile); the compiler copies the
    // same.
    QString PictureFile(std::size_t i) const;
    // Clamps n to the list, loads and shows the picture (hidden for n <= 0 or a missing file) and fits the
    // width to its aspect.
    void SetPictureIndex(int n);

    void Paint(QPainter& p) override;
    void SaveElementData(TWriter& w) override;
    void LoadElementData(TReader& r, int version) override;
    int EditElementProperties() override;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    int m_pictureIndex = 0;
};

// The dotted outline inside the frame that marks an element without a picture of its own: black while the
// panel is edited, in the panel colour otherwise (nothing then on a transparent element).
void PaintPlaceOutline(QPainter& p, TFP_Element& element);

class TProjektor_Dlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 18085;

    explicit TProjektor_Dlg(QWidget* parent = nullptr);

    std::vector<AnsiString> Entries;

    QGroupBox* GroupBox3 = nullptr; // the slide tray
    QTableWidget* Grid = nullptr;
    QPushButton* AddBtn = nullptr;
    QPushButton* DelBtn = nullptr;
    QPushButton* UpBtn = nullptr;
    QPushButton* DownBtn = nullptr;
    QGroupBox* GroupBox1 = nullptr; // preview
    QLabel* Image1 = nullptr;
    QGroupBox* GB_Hint = nullptr;
    QLineEdit* HintEdit = nullptr;
    QCheckBox* cb_Editierbar = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    int CurrentRow() const;
    void SetCurrentRow(int row);
    void RefreshGrid();
    void UpdateButtons();
    void FormShow();
    void Preview(int entry);
    void AddBtnClick();
    void GridSelectCell(int row);
    void DelBtnClick();
    void UpBtnClick();
    void DownBtnClick();

protected:
    // The title bar's help button opens the projector's help topic.
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    // One row: no number, and the text saying the tray is empty.
    void showEmptyTray();
    bool m_refreshing = false;
    int m_fileWidth = 119; // the file column's least width
};

} // namespace mx
