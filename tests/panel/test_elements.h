#pragma once
// Element classes for the panel tests: an element with ten hot keys whose aspect ratio and scalability a test
// sets and which records what reaches it, a plain element without hot keys, and a component that names the
// test element as its element class.

#include <vector>

#include "core/grundbt.h"
#include "panel/fp_element.h"

namespace mx::test {

class TTestElement : public TFP_Element {
    MX_CLASS(TTestElement, TFP_Element)
public:
    TTestElement();
    Extended Ratio = 0;
    bool HScale = true;
    bool VScale = true;
    std::vector<int> Pressed;  // hot-key indices in press order
    std::vector<int> Released; // hot-key indices in release order
    std::vector<int> Actions;
    std::vector<AnsiString> Submits;
    int Edits = 0;
    int MousePresses = 0;
    int KeyPresses = 0;

    Extended AspectRatio() const override { return Ratio; }
    bool GetBisteHSkalierbar() const override { return HScale; }
    bool GetBisteVSkalierbar() const override { return VScale; }
    int EditElementProperties() override
    {
        ++Edits;
        return 1;
    }
    void WebAction(std::uint8_t code) override
    {
        TFP_Element::WebAction(code);
        Actions.push_back(code);
    }
    void WebSubmit(const AnsiString& value) override { Submits.push_back(value); }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};

class TTestPlain : public TFP_Element {
    MX_CLASS(TTestPlain, TFP_Element)
public:
    TTestPlain() = default;
};

class TestFrontComponent : public TGrundBT {
    MX_CLASS(TestFrontComponent, TGrundBT)
public:
    TestFrontComponent() = default;
    void Create() override
    {
        inherited::Create();
        SetInputCount(1);
        SetOutputCount(0);
        ShortName = "TFC";
        ElementClassName = "TTestElement";
    }
};

void RegisterPanelTestClasses();

} // namespace mx::test
