#pragma once
// What the text components share: the "$" names, the symbol text, the options tail of their pages and the
// check of stored pin counts.

#include <cstdint>

#include "core/grundbt.h"

class QPainter;

namespace mx {

class TPropPage;
class TReader;

// Names and defaults of one text class.
struct TextDesc {
    const char* prefix;      // designator prefix
    const char* displayName; // the same in every language
    const char* symbolText;
    int inputs;
    int outputs;
    bool page;
    int helpContext = 35010;
};

// Shared behaviour of the text components. Not a class of its own in the registry: every registered class
// names TGrundBT as its parent.
class TBTTextBase : public TGrundBT {
public:
    void Create() override;
    AnsiString GetDisplayName() const override;
    void PaintSymbol(QPainter& canvas) override;
    // Reads the base record and refuses ("Ungültiger Eigenschaftswert") pin counts the class cannot have.
    void LoadFromStream(TReader& reader, int version) override;

    const TextDesc& Desc() const { return *m_desc; }

protected:
    explicit TBTTextBase(const TextDesc& desc) : m_desc(&desc) {}
    // The symbol text; classes whose text depends on their settings override it.
    virtual AnsiString SymbolText() const;
    // The options heading, label and run-time flag, only while no run is active and not in runtime mode.
    void AddOptionsTail(TPropPage& page);
    // The stored pin counts are ones the class can have; its step relies on fixed pin positions.
    virtual bool InputsFit() const;
    virtual bool OutputsFit() const;
    // Names pins "<prefix><k + offset>" in order.
    static void NameNumbered(PinList& pins, const char* prefix, int offset);

private:
    const TextDesc* m_desc;
};

#define MX_TEXT_CLASS_HEAD(Cls)                                                                              \
    MX_CLASS(Cls, TBTTextBase)                                                                               \
public:                                                                                                      \
    static const TextDesc kDesc;                                                                             \
    Cls() : TBTTextBase(kDesc) {}

// True when the page is shown for a running circuit or a compiled program (no count rows, no tail).
bool TextPageLimited();

// Reflects the low n bits of x (bit 0 becomes bit n-1); the bits above n are dropped.
std::uint32_t Reflect(std::uint32_t x, int n);

} // namespace mx
