#pragma once
// Writes example projects with their front panel, as the program keeps one: a panel window whose root design
// holds the elements of the circuit's panel components, bound by the same hooks the main window installs.

#include <memory>
#include <vector>

#include <QRect>
#include <QString>

#include "core/project_file.h"
#include "core/translation.h"

namespace mx {
class TFP_Element;
class TFrontplatte;
class TIOBauteil;
class TPlatine;
} // namespace mx

namespace mx::test {

// An example's own text in German, English and French (UTF-8), as a program in that language shows it.
struct Words {
    const char* de;
    const char* en;
    const char* fr;
    const char* in(int language) const { return language == kEnglish ? en : language == kFrench ? fr : de; }
};

// The numbers the front panel's numeric displays show, in the circuit's object order.
std::vector<double> PanelNumbers(const TPlatine& sheet);

class PanelProject {
public:
    // Every class registered; a new project's panel in the language (German by default) as a program started
    // in it makes one, "Remember last setting" on.
    explicit PanelProject(int language = kGerman);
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
    // The text in the project's language.
    void Label(const Words& text, const QRect& place) { Label(text.in(m_language), place); }
    int Language() const { return m_language; }
    // Writes the project with the panel window at `bounds`.
    void Save(const QString& path, const QRect& bounds);

private:
    int m_language;
    std::unique_ptr<TFrontplatte> m_panel;
    TProject m_project;
};

} // namespace mx::test
