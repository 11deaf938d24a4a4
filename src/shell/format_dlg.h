#pragma once
// The number-format dialog: edits a TFormat (kind, digits, prefix/suffix, plus sign) and shows the smallest
// and largest text the format can produce.

#include <cstdint>
#include <utility>

#include <QDialog>
#include <QString>

#include "core/numtext.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace mx {

// The minimum and maximum example texts of a format as the dialog shows them.
std::pair<QString, QString> FormatExamples(std::uint8_t kindBits, int vk, int nk, int digits, bool plusSign,
                                           const QString& prefix, const QString& suffix);

class TFormatDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kHelpContext = 18030;

    explicit TFormatDlg(QWidget* parent = nullptr);

    // Takes kind bits, digit counts (by kind), prefix, suffix and plus sign from the format.
    void LoadFormat(const TFormat& format);
    // Writes the dialog's values into the format; true when any field changed.
    bool StoreFormat(TFormat& format) const;

    std::uint8_t KindBits() const { return m_kindBits; }
    // As if the kind's radio button was clicked (one of fkFixed, fkFloat, ... fkUnformatted).
    void SelectKind(std::uint8_t kind);

    // The "apply to all channels" check box is shown only when the caller can apply a format to all channels.
    void SetApplyToAllVisible(bool visible);
    bool ApplyToAll() const;

    QRadioButton* FixedBtn;
    QRadioButton* FloatBtn;
    QRadioButton* HexBtn;
    QRadioButton* BinBtn;
    QRadioButton* ExpBtn;
    QRadioButton* UnformBtn;
    QSpinBox* VK;
    QSpinBox* NK;
    QSpinBox* fStellen;
    QCheckBox* Zero;
    QCheckBox* cbPlus;
    QLineEdit* PrefixEdit;
    QLineEdit* SuffixEdit;
    QLabel* von;
    QLabel* bis;
    QCheckBox* cb_AllChannels;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void translate();
    void updateControls();
    void DoBereich();

    QGroupBox* m_frameGroup;
    QGroupBox* m_exampleGroup;
    QLabel* m_vkLabel;
    QLabel* m_nkLabel;
    QLabel* m_digitsLabel;
    QLabel* m_prefixLabel;
    QLabel* m_suffixLabel;
    std::uint8_t m_kindBits = fkFloat;
};

} // namespace mx
