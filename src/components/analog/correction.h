#pragma once
// Correction table: the input mapped through a list of (input, output) pairs, interpolated linearly between
// them and extrapolated beyond both ends. The pairs are edited in a dialog that the shell installs.

#include <functional>
#include <vector>

#include <QString>

#include "core/grundbt.h"

namespace mx {

struct TKorrekturwert {
    Extended Input = 0;
    Extended Output = 0;
    bool operator==(const TKorrekturwert&) const = default;
};

// Points sorted by ascending input; a list handed to the component holds at least two.
class TKorrekturwerte {
public:
    TKorrekturwerte() { ResetPoints(); }

    int Count() const { return int(m_points.size()); }
    const TKorrekturwert& operator[](int i) const { return m_points[std::size_t(i)]; }
    const std::vector<TKorrekturwert>& Points() const { return m_points; }

    // Appends the pair, then sorts.
    void AddPoint(Extended input, Extended output);
    // Replaces the pair at a valid index without sorting.
    void SetPoint(int index, Extended input, Extended output);
    // For each i and each j after it: point j goes before point i when its input is less.
    void Sort();
    void DeletePoint(int index);
    // The two default points (0, 0) and (1, 1).
    void ResetPoints();
    void Clear() { m_points.clear(); }
    // The first index whose input is at least x; the last index when there is none.
    int FindIndex(Extended x) const;
    // Adds the other list's points one by one (so the result is sorted).
    void AssignFrom(const TKorrekturwerte& other);
    // Completes a short list and drops the later of two equal inputs: no point, then (0, 0); exactly one,
    // then (1, 1) too; equal neighbours; the short-list rule again.
    void MakeUsable();

    // Integer n, then n times Float input, Float output.
    void SaveToStream(TWriter& writer) const;
    void LoadFromStream(TReader& reader);

private:
    void completeShortList();
    std::vector<TKorrekturwert> m_points;
};

// The line through the neighbouring pair at x (the first or last two points beyond the ends).
Extended InterpolateCorrection(const TKorrekturwerte& points, Extended x);

// One import line: the text before the first ";" is the input, at most 1000 characters after it the output.
TKorrekturwert ParseCorrectionLine(const AnsiString& line);
// Replaces the points by the pairs of a text file and makes the list usable; an unreadable file gives the
// default points.
void ImportCorrectionFile(const QString& path, TKorrekturwerte& points);

// What the table's editor shows and changes. The hook returns the modal result (1 OK, 2 cancel) and changes
// the data only on OK. Without a hook the page answers cancel.
struct CorrectionEditorData {
    AnsiString caption;
    TKorrekturwerte points;
    bool adjustableAtRunTime = false;
    bool runtimeBoxVisible = true;
};
using CorrectionEditorHook = std::function<int(CorrectionEditorData& data)>;
// Installs the hook and returns the previous one.
CorrectionEditorHook SetCorrectionEditorHook(CorrectionEditorHook hook);

class TBTKorrekturtabelle : public TGrundBT {
    MX_CLASS(TBTKorrekturtabelle, TGrundBT)
public:
    static constexpr int kHelpContext = 18410;

    void Create() override;
    AnsiString GetDisplayName() const override;
    void NameInputs() override;
    void NameOutputs() override;
    void PaintSymbol(QPainter& canvas) override;
    int EditProperties() override;
    void SaveToStream(TWriter& writer) override;
    void LoadFromStream(TReader& reader, int version) override;
    void ResetRun() override;
    void Calculate() override;

    TKorrekturwerte Points;

protected:
    TBTKorrekturtabelle() = default;
};

} // namespace mx
