#pragma once
// The I2C master's program editor: the list of I2C operations with buttons that insert, move and delete
// lines, the loop count and the internal-clock option. The component reaches it through its editor hook.

#include <QDialog>

#include "components/system/i2c_program.h"

class QCheckBox;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace mx {

class TI2C_Dlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kResultOk = 1;
    static constexpr int kResultCancel = 2;
    static constexpr int kButtonCount = 14; // tags 0..10 opcodes, 11 delete, 12 up, 13 down

    explicit TI2C_Dlg(QWidget* parent = nullptr);

    void SetProgram(const std::vector<int>& program);
    const std::vector<int>& Program() const { return m_edit.program; }
    // The button that carries the tag.
    QPushButton* CommandButton(int tag) const { return m_buttons[tag]; }

    QListWidget* lbProgramm = nullptr;
    QSpinBox* LoopSpin = nullptr;
    QCheckBox* cb_CLK = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;

    void reject() override; // Esc and the close box answer cancel (2)

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ButtonClick(int tag);
    void FillList();

    I2CProgramEdit m_edit;
    QPushButton* m_buttons[kButtonCount] = {};
};

// Installs the editor as the I2C master's page.
void InstallI2CEditor();

} // namespace mx
