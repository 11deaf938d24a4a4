#pragma once
// The Y(t) recorder's "*.GRF" file: plain text, one value per line (CR LF, Windows-1252). The writer always
// writes version 40; the reader also takes files without a version and files whose first line is not a time
// base index.
//
// Reading fills a fresh TGrfDocument and reports any fault with a message; the caller replaces its recording
// only with a document that was read completely, so a damaged file never leaves a half-loaded recording.

#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QString>

#include "instruments/chart_channel.h"
#include "instruments/chart_math.h"
#include "platform/types.h"

namespace mx {

constexpr int kGrfVersion = 40;
constexpr int kGrfLegacyTimebase = 6; // "100 ms"

struct TGrfCurve {
    AnsiString Note;
    AnsiString Name = "Kurve";
    TColor Color = 0x0000FF;
    std::vector<TSample> Samples;
};

struct TGrfAnnotation {
    AnsiString Text;
    Extended LabelX = 0, LabelY = 0, PointX = 0, PointY = 0;
};

struct TGrfDocument {
    // The element's time base index (low 16 bits of the first line); LegacyForm when the file had no such
    // line, in which case the reader sets kGrfLegacyTimebase.
    std::int16_t TimebaseIndex = 0;
    bool LegacyForm = false;
    AnsiString XUnit = "t";
    AnsiString YUnit = "mV";
    TChartView View;
    TChartLimits Limits;
    AnsiString Title;
    int Version = kGrfVersion; // the reader stores what the file says (0 without the marker)
    TTimeMode TimeMode = tmZeit;
    double StartZeit = 0; // days since 1899-12-30
    std::vector<AnsiString> CommentLines;
    std::vector<TGrfCurve> Curves;
    std::vector<TGrfAnnotation> Annotations;
};

// The fixed 23-character float form: " 1.00000000000000E-0001", "-2.50000000000000E+0000".
AnsiString FormatGrfFloat(Extended value);

// The whole file as bytes (Windows-1252, CR LF).
QByteArray WriteGrf(const TGrfDocument& doc);
// Parses a whole file. maxCurves is the number of channels the reader can take; a file with more curves is
// refused. On failure the result is false, `error` holds a full sentence and `doc` is unspecified.
bool ReadGrf(const QByteArray& bytes, int maxCurves, TGrfDocument& doc, QString& error);

// File wrappers: false with `error` set when the file cannot be written / opened or read.
bool SaveGrfFile(const QString& path, const TGrfDocument& doc, QString& error);
bool LoadGrfFile(const QString& path, int maxCurves, TGrfDocument& doc, QString& error);

} // namespace mx
