#pragma once
// The main window's texts in English and French: the table of replaced captions and hints, and the file
// dialogs' filters and titles. German keeps the form's texts.

#include <QString>

namespace mx {

enum class MainTextKind { Caption, Hint };

struct MainWindowText {
    const char* control; // the form name of the menu item, menu, button or tool button
    MainTextKind kind;
    const char* english; // nullptr: the text stays
    const char* french;
};

// Every text the language replaces, in form order.
const MainWindowText* MainWindowTexts(int* count);

// The file dialogs of the main window in the current language.
QString MainOpenDialogFilter();
QString MainSaveDialogFilter();
QString MainSaveDialogTitle();
QString MainSaveMacroFilter();
QString MainSaveMacroTitle();

} // namespace mx
