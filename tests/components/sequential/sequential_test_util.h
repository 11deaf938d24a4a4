#pragma once
// Helpers of the sequential component tests: logic input patterns, records through a buffer, and a
// run-state file in a temporary folder.

#include <memory>
#include <string>

#include <QBuffer>
#include <QTemporaryDir>

#include "core/component.h"
#include "core/stream.h"
#include "platform/ini_file.h"
#include "support/step_runner.h"

namespace mx::test {

// One character per input: '1' HIGH, '0' LOW, 'x' unconnected, '-' left as it is.
inline void ApplyPattern(StepRunner& run, const std::string& pattern)
{
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '-')
            continue;
        if (pattern[i] == 'x')
            run.Open(int(i));
        else
            run.SetLogic(int(i), pattern[i] == '1');
    }
}

inline QByteArray RecordOf(TBauteil& c)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    {
        TWriter w(buf, kFileBufferSize);
        c.SaveToStream(w);
    }
    return buf.data();
}

// Reads a record into c; returns the number of bytes consumed.
inline qint64 LoadRecord(TBauteil& c, const QByteArray& bytes, int version)
{
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    {
        TReader r(buf, kFileBufferSize);
        c.LoadFromStream(r, version);
    }
    return buf.pos();
}

// The record of TIOBauteil as a file of version 39 holds it: no run-time flag, no label.
inline void WriteV39Base(TWriter& w, int inputs, int outputs)
{
    w.WriteInteger(std::int32_t(0));   // Tag
    w.WriteInteger(std::int32_t(300)); // X
    w.WriteInteger(std::int32_t(300)); // Y
    w.WriteInteger(std::int32_t(inputs));
    w.WriteInteger(std::int32_t(outputs));
    w.WriteBoolean(false); // Mirrored
    for (int i = 0; i < inputs + outputs; ++i)
        w.WriteBoolean(false);
}

// A run-state file in a fresh temporary folder.
class StateFile {
public:
    StateFile() : m_path(m_dir.path() + QStringLiteral("/TEST_Default.set")) {}
    std::unique_ptr<IniFile> Open() const { return std::make_unique<IniFile>(m_path); }
    QString Path() const { return m_path; }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

} // namespace mx::test
