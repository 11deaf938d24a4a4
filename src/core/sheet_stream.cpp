// The sheet block: an Integer count, the object records (class name + record [+ has-element Boolean and the
// element block]), and in files the print settings.
#include <algorithm>

#include <QFileDevice>
#include <QIODevice>

#include "core/macro.h"
#include "core/registry.h"
#include "core/segment.h"
#include "core/sheet.h"
#include "core/sheet_index.h"
#include "core/stream.h"
#include "core/text_label.h"
#include "core/translation.h"
#include "platform/rounding.h"
#include "platform/text.h"

namespace mx {

namespace {

// True for QFile and other QFileDevice streams, false for a QBuffer, so a sheet written to memory
// gets no print settings.
bool isFile(const QIODevice& stream) { return qobject_cast<const QFileDevice*>(&stream) != nullptr; }

const char* readingCaption()
{
    switch (LanguageIndex()) {
    case 1:
        return "Reading... ";
    case 2:
        return "Lecture... ";
    default:
        // The literal is split because a hex escape takes every hex digit that follows it: joined
        // up, the two f's would become part of the character code.
        return "\xD6" "ffnen... ";
    }
}

} // namespace

// Tries the legacy-name hook first, then the class registry, and last the wrapDevice hook, which
// is handed whatever the registry made that is not a TBauteil. Throws EClassError when none of
// them yields an object, so the caller never gets null.
std::unique_ptr<TBauteil> CreateStoredObject(const std::string& name)
{
    HardwareClassHooks& hooks = HardwareHooks();
    if (hooks.createForLegacyName)
        if (auto hw = hooks.createForLegacyName(name))
            return hw;
    std::unique_ptr<TPersistent> obj = CreateObjectByName(name);
    if (auto* b = dynamic_cast<TBauteil*>(obj.get())) {
        // Released only after the cast has succeeded; until then obj keeps ownership and can still
        // be passed to wrapDevice.
        obj.release();
        return std::unique_ptr<TBauteil>(b);
    }
    if (hooks.wrapDevice)
        if (auto hw = hooks.wrapDevice(std::move(obj)))
            return hw;
    throw EClassError("Klasse " + name + " nicht gefunden");
}

// With replace set, as in reading, this sheet's handlers displace those the macro has; without it,
// as in writing, they only fill empty slots. A sheet handler that is not set changes nothing. The
// lambdas capture this sheet, so it must still exist when the macro is loaded or saved.
void TPlatine::bindMacroRecord(TMakro* macro, bool replace)
{
    if (OnReadMacro && (replace || !macro->OnLoad))
        macro->OnLoad = [this](TMakro* m, TReader& r, int v) { OnReadMacro(m, r, v); };
    if (OnWriteMacro && (replace || !macro->OnSave))
        macro->OnSave = [this](TMakro* m, TWriter& w) { OnWriteMacro(m, w); };
}

void TPlatine::WriteSheet(QIODevice& stream, TWriter& writer, bool selectedOnly)
{
    // Collected before anything is written, because the count precedes the records and must leave
    // out the pin stubs, which ReadSheet builds anew from the pins.
    std::vector<TBauteil*> out;
    auto add = [&out](TBauteil* obj) {
        if (!IsPinStub(obj))
            out.push_back(obj);
    };
    if (selectedOnly)
        for (TBauteil* obj : Selection())
            add(obj);
    else
        for (auto& obj : m_objects)
            add(obj.get());
    writer.WriteInteger(std::int32_t(out.size()));
    for (TBauteil* obj : out) {
        writer.WriteString(obj->ClassName());
        if (auto* macro = dynamic_cast<TMakro*>(obj))
            bindMacroRecord(macro, false);
        obj->SaveToStream(writer);
        if (auto* comp = dynamic_cast<TIOBauteil*>(obj); comp && !NoElements) {
            const bool has = comp->FrontElement != nullptr && OnWriteElement;
            // Written even when false: the reader expects this Boolean after each TIOBauteil
            // record unless NoElements is set, so that setting must be the same on both sides.
            writer.WriteBoolean(has);
            if (has)
                OnWriteElement(comp, writer);
        }
    }
    if (isFile(stream))
        WritePrintSettings(writer);
}

// The values carry no tags, so their order and types must match the block at the end of ReadSheet
// exactly.
void TPlatine::WritePrintSettings(TWriter& writer) const
{
    writer.WriteInteger(std::int32_t(Print.OriginX));
    writer.WriteInteger(std::int32_t(Print.OriginY));
    writer.WriteInteger(std::int32_t(Print.PreviewX));
    writer.WriteInteger(std::int32_t(Print.PreviewY));
    writer.WriteInteger(std::int32_t(Print.ZoomPosition));
    writer.WriteFloat(Print.Scale);
    writer.WriteString(Print.Headline);
    writer.WriteBoolean(Print.BlackWhite);
    writer.WriteBoolean(Print.Centre);
    writer.WriteBoolean(Print.Background);
    writer.WriteInteger(std::int32_t(Print.PrinterIndex));
    writer.WriteInteger(std::int32_t(Print.Orientation));
    writer.WriteInteger(std::int32_t(Print.Comment.size()));
    for (const AnsiString& line : Print.Comment)
        writer.WriteString(line);
}

// Builds the name used in a read error. ShortName "K" with number 3 and label "Pump" gives K3
// "Pump"; a label equal to K3 is not repeated, and without a ShortName only the quoted label
// remains. An empty label is replaced by the class name.
AnsiString TPlatine::storedObjectName(TBauteil* obj, bool beforeAppend)
{
    auto* comp = dynamic_cast<TIOBauteil*>(obj);
    if (!comp)
        return obj->ClassName();
    AnsiString name;
    if (!comp->ShortName.empty()) {
        const SheetIndex::ClassMembers& members = m_index->Members(comp->ClassInfo());
        // Before appending, a numbered class takes the next number: with two members listed the
        // object is called number 3. Otherwise its own Number is used.
        const int number = beforeAppend && members.Numbered ? int(members.List.size()) + 1 : comp->Number;
        name = comp->ShortName + std::to_string(number);
    }
    AnsiString label = comp->GetLabel();
    std::replace(label.begin(), label.end(), '\r', ' ');
    if (label.empty())
        label = comp->ClassName();
    if (label != name)
        name += (name.empty() ? "\"" : " \"") + label + "\"";
    return name;
}

void TPlatine::ReadSheet(QIODevice& stream, TReader& reader, int version)
{
    // Only the top sheet reading a file shows the progress window; a macro's sheet names itself in the caption
    // and leaves the bar alone, and a paste (a buffer) shows nothing, so no read leaves a window behind.
    const bool top = IsTop();
    ISheetHost* const progress = top && reader.IsFileStream() ? Host : nullptr;
    if (Host && (progress || !top)) {
        QString text = AnsiToQ(readingCaption());
        if (OwnerMacro)
            text += AnsiToQ(OwnerMacro->GetDisplayName());
        Host->SheetProgress(progress ? 0 : -2, text);
    }
    // The progress window goes with the read, whether it ends, stops early or fails.
    struct ProgressEnd {
        ISheetHost* host;
        ~ProgressEnd()
        {
            if (host)
                host->SheetProgress(-1, QString());
        }
    } progressEnd{progress};
    // A sequential stream has no known size, so 2 merely lets the read go on. Otherwise fewer than
    // two bytes means there is no sheet block, and the sheet stays as it is. With 10 bytes
    // remaining, a count of 6 is refused below.
    const qint64 remaining = stream.isSequential() ? 2 : stream.size() - reader.GetPosition();
    if (remaining < 2)
        return;
    const int n = reader.ReadInteger();
    // Every record takes at least two bytes: a count beyond the stream is damage, not a request to allocate.
    if (n < 0 || (!stream.isSequential() && n > remaining / 2))
        throw EStreamError(EStreamError::ReadError, kStreamReadError);
    for (int i = 1; i <= n; ++i) {
        // Extended keeps the division from being an integer one, which would give 0 until the last
        // object; object 1 of 4 reports 25.
        if (progress)
            progress->SheetProgress(int(RoundEven(Extended(i) / n * 100)), QString());
        const std::string name = reader.ReadString();
        std::unique_ptr<TBauteil> obj = CreateStoredObject(name);
        TBauteil* raw = obj.get();
        auto* macro = dynamic_cast<TMakro*>(raw);
        if (macro) {
            // Linked before LoadFromStream, so that a read of the inner sheet during the load
            // already finds its parent and the macro whose name goes into the caption.
            macro->InnerSheet()->Parent = this;
            macro->InnerSheet()->OwnerMacro = macro;
            bindMacroRecord(macro, true);
        } else {
            raw->Sheet = this;
        }
        // A value the record holds that this version does not know names the object it was read for.
        bool appended = false;
        try {
            raw->LoadFromStream(reader, version);
            if (auto* comp = dynamic_cast<TIOBauteil*>(raw))
                comp->CheckStoredPins();
            // Set before the call, so an invalid value met from here on names the object by its
            // own Number, not a predicted one.
            appended = true;
            appendObject(std::move(obj));
            if (auto* comp = dynamic_cast<TIOBauteil*>(raw)) {
                // Needs the pins from the loaded record, since each stub is placed at its pin's
                // position.
                CreatePinStubs(comp);
                numberAppended(comp);
                if (macro)
                    UpdateSheetPath();
                if (!NoElements && reader.ReadBoolean()) {
                    // An element block has no length in front of it and cannot be skipped, so
                    // without a handler the read has to stop here.
                    if (!OnReadElement)
                        throw EStreamError(EStreamError::InvalidValue, kInvalidPropertyValue);
                    OnReadElement(comp, reader, version);
                }
                installComponentHooks(comp);
            }
        } catch (const EStreamError& e) {
            // Only an invalid value is tied to one object; other stream errors pass through
            // unchanged.
            if (e.kind() != EStreamError::InvalidValue)
                throw;
            throw e.ForObject(storedObjectName(raw, !appended));
        }
        if (OnObjectLoaded)
            OnObjectLoaded(raw, version);
        raw->SetSelected(true);
    }
    if (version > 39 && reader.IsFileStream()) {
        // Filled in a local copy first, so a read that fails halfway leaves the sheet's Print
        // settings untouched.
        TPrintSettings p;
        p.OriginX = reader.ReadInteger();
        p.OriginY = reader.ReadInteger();
        p.PreviewX = reader.ReadInteger();
        p.PreviewY = reader.ReadInteger();
        p.ZoomPosition = reader.ReadInteger();
        p.Scale = reader.ReadFloat();
        p.Headline = reader.ReadString();
        p.BlackWhite = reader.ReadBoolean();
        p.Centre = reader.ReadBoolean();
        p.Background = reader.ReadBoolean();
        p.PrinterIndex = reader.ReadInteger();
        p.Orientation = reader.ReadInteger();
        const int lines = reader.ReadInteger();
        // The line count comes from the stream, so a negative or absurdly large one is treated as
        // damage before the loop starts.
        if (lines < 0 || lines > 1000000)
            throw EStreamError(EStreamError::ReadError, kStreamReadError);
        for (int i = 0; i < lines; ++i)
            p.Comment.push_back(reader.ReadString());
        Print = std::move(p);
    }
}

} // namespace mx
