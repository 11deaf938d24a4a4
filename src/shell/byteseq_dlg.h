#pragma once
// The three dialogs that edit byte-sequence texts with a live hexadecimal preview: synchronisation bytes,
// prefix/suffix framing and the table of 256 numbered byte sequences.

#include <vector>

#include <QDialog>

#include "platform/types.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace mx {

// Synchronisation bytes that end a received message.
class TSync_Dlg : public QDialog {
    Q_OBJECT
public:
    explicit TSync_Dlg(QWidget* parent = nullptr);

    // A text longer than the edit allows (only from files) is cut and the dialog says so.
    void SetText(const AnsiString& text);
    AnsiString Text() const;
    QString PreviewText() const;
    bool TextWasCut() const { return m_cut; }

    QLineEdit* SynchronEdit = nullptr;
    QPlainTextEdit* HelpMemo = nullptr;
    QPlainTextEdit* MonitorMemo = nullptr;
    QLabel* CutLabel = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void UpdatePreview();
    bool m_cut = false;
};

// Prefix sent before each value and suffix sent after it.
class TFrame_Dlg : public QDialog {
    Q_OBJECT
public:
    explicit TFrame_Dlg(QWidget* parent = nullptr);

    void SetPrefix(const AnsiString& text);
    void SetSuffix(const AnsiString& text);
    AnsiString Prefix() const;
    AnsiString Suffix() const;
    QString PreviewText() const;
    bool TextWasCut() const { return m_prefixCut || m_suffixCut; }

    QLineEdit* PrefixEdit = nullptr;
    QLineEdit* SuffixEdit = nullptr;
    QPlainTextEdit* HelpMemo = nullptr;
    QPlainTextEdit* MonitorMemo = nullptr;
    QLabel* CutLabel = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void UpdatePreview();
    void UpdateCutNote();
    bool m_prefixCut = false;
    bool m_suffixCut = false;
};

// 256 numbered byte sequences, one text per row; row 0 and column 0 are fixed (" Nr.", " $00" .. " $FF").
class TByte_Dlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kSequenceCount = 256;

    explicit TByte_Dlg(QWidget* parent = nullptr);

    // Fills column 1 (entries beyond 256 are ignored, missing ones left empty) / takes all 256 texts back.
    void SetSequences(const std::vector<AnsiString>& texts);
    std::vector<AnsiString> Sequences() const;
    AnsiString Sequence(int number) const; // 0..255
    void SetCurrentSequence(int number);   // selects the row of sequence `number` (0..255)
    QString PreviewText() const;

    QTableWidget* Grid = nullptr;
    QPlainTextEdit* HelpMemo = nullptr;
    QPlainTextEdit* MonitorMemo = nullptr;
    QLabel* CutLabel = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;

public slots:
    // A sequence still being typed into its cell is part of what the dialog answers.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdatePreview();
};

} // namespace mx
