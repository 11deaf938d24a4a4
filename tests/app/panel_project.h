#pragma once
// Writes example projects with their front panel, as the program keeps one: a panel window whose root design
// holds the elements of the circuit's panel components, bound by the same hooks the main window installs.

#include <memory>
#include <vector>

#include <QRect>
#include <QString>

#include "core/project_file.h"

namespace mx {
class TFP_Element;
class TFrontplatte;
class TIOBauteil;
class TPlatine;
} // namespace mx

namespace mx::test {

// The numbers the front panel's numeric displays show, in the circuit's object order.
std::vector<double> PanelNumbers(const TPlatine& sheet);

class PanelProject {
public:
    // Every class registered; a new project's panel (German texts, "Remember last setting" on).
    PanelProject();
    ~PanelProject();
    PanelProject(const PanelProject&) = delete;
    PanelProject& operator=(const PanelProject&) = delete;

    TPlatine& Sheet() const { return *m_project.MainSheet(); }
    TProject& Project() { return m_project; }
    // Reads a project with its panel (files without panel blocks too).
    void Open(const QString& path) { m_project.OpenProject(path); }
    TFrontplatte& Window() const { return *m_panel; }

    // The component's element (bound now when it has none yet) at the given place; a size of 0 keeps the
    // element's own.
    TFP_Element* Show(TIOBauteil* component, const QRect& place);
    // Every panel component without a place yet, in object order, left to right from (x, y) in steps of
    // `step`.
    void ShowInRow(int x, int y, int step);
    // A text on the panel.
    void Label(const char* text, const QRect& place);
    // Writes the project with the panel window at `bounds`.
    void Save(const QString& path, const QRect& bounds);

private:
    std::unique_ptr<TFrontplatte> m_panel;
    TProject m_project;
};

} // namespace mx::test
