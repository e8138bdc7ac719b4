#include "qbink/ink/RmpWriter.h"

#include "qbink/include/Itp4.h"
#include "qbink/ink/InkData.h"
#include "qbink/ink/InkMessage.h"
#include "qbink/ink/RmpEnvelope.h"
#include "qbink/ink/RmpExtensionMap.h"
#include "qbink/ink/RmpText.h"
#include "qbink/io/Stream.h"
#include "qbink/kx/Error.h"
#include "qbink/xml/XmlTextWriter.h"

#include <algorithm>
#include <charconv>
#include <new>
#include <string>
#include <vector>

namespace kx::ink {

namespace {

// Where the document text goes: the stream, or the block encoder in front
// of it.
struct OutputChain {
    io::Stream& out;
    RmpBlockEncoder* encoder = nullptr;
    bool failed = false;

    static int32_t Sink(void* user, const char* bytes, int32_t count)
    {
        auto* chain = static_cast<OutputChain*>(user);
        if (chain->encoder) {
            chain->encoder->put(bytes, static_cast<size_t>(count));
            return count;
        }
        const int32_t written = chain->out.write(bytes, count);
        if (written != count)
            chain->failed = true;
        return written;
    }

    static int32_t Direct(void* user, const char* bytes, int32_t count)
    {
        auto* chain = static_cast<OutputChain*>(user);
        const int32_t written = chain->out.write(bytes, count);
        if (written != count)
            chain->failed = true;
        return written;
    }
};

class DocumentWriter {
public:
    explicit DocumentWriter(xml::XmlTextWriter& writer) : m_writer(writer) {}

    void Number(const char* name, int64_t value) { m_writer.element(name, Decimal(value).c_str()); }
    void Text(const char* name, const std::optional<std::string>& text)
    {
        m_writer.element(name, text ? text->c_str() : nullptr);
    }
    void Hex(const char* name, const std::optional<CString>& text)
    {
        const std::string encoded = text ? hexEncode(*text) : std::string();
        m_writer.element(name, text ? encoded.c_str() : nullptr);
    }

    void Pen(int32_t index, const InkPen& pen)
    {
        m_writer.write("<Sa id=\"");
        m_writer.write(Decimal(index));
        m_writer.write("\">");
        m_writer.element("Tl", brushTypeName(pen.type));
        Number("Wd", pen.width);
        if (pen.type != BrushType::Whiter)
            Number("Cl", pen.colour);
        m_writer.element("Tp", (pen.flags & PenFlag::Shape) ? "1" : "2");
        m_writer.element("Tr", "0");
        m_writer.endTag("Sa");
    }

    void Stroke(int32_t id, const InkStroke& stroke)
    {
        const auto points = InkData::points(stroke);
        m_values.resize(points.size());
        m_writer.write("<St id=\"");
        m_writer.write(Decimal(id));
        m_writer.write("\">");
        List("X", points, [](const InkPoint& p) { return p.x; });
        List("Y", points, [](const InkPoint& p) { return p.y; });
        if (stroke.flags & StrokeFlag::HasPressure)
            List("P", points, [](const InkPoint& p) { return int32_t(p.pressure); });
        Number("A", stroke.pen);
        if (stroke.ui != 0)
            m_writer.element("Ui", twoDigitReal(stroke.ui).c_str());
        if (stroke.upp != 0)
            m_writer.element("Upp", twoDigitReal(stroke.upp).c_str());
        if (stroke.f != 0)
            Number("F", stroke.f);
        m_writer.endTag("St");
    }

private:
    static std::string Decimal(int64_t value)
    {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        return std::string(digits, end);
    }

    template <class Get>
    void List(const char* name, std::span<const InkPoint> points, Get get)
    {
        std::transform(points.begin(), points.end(), m_values.begin(), get);
        m_text.clear();
        itp4::appendList(m_text, m_values.data(), m_values.size());
        m_writer.element(name, m_text.c_str());
    }

    xml::XmlTextWriter& m_writer;
    std::vector<int32_t> m_values;
    std::string m_text;
};

void SemicolonsForCommas(std::optional<std::string>& list)
{
    if (list)
        std::replace(list->begin(), list->end(), ',', ';');
}

}  // namespace

bool RmpWriter::write(InkMessage& message, const RmpExtensionMap* extensions)
{
    OutputChain chain{m_out};
    try {
        RmpBlockEncoder encoder(&OutputChain::Direct, &chain);
        if (m_enveloped) {
            chain.encoder = &encoder;
            if (m_out.write(kEnvelopeStart.data(), int32_t(kEnvelopeStart.size())) != int32_t(kEnvelopeStart.size()))
                return false;
        }
        xml::XmlTextWriter writer;
        writer.setSink(&OutputChain::Sink);
        writer.setUser(&chain);
        DocumentWriter document(writer);

        writer.write("<?xml version=\"1.0\"?><RMP ver=\"1.03\"><Sender_info><Id></Id><Ver></Ver></Sender_info>");
        writer.startTag("RM_Request");
        writer.flush();
        if (extensions) {
            for (const auto& [name, bytes] : extensions->entries())
                writer.write(bytes);
        }
        document.Text("User", message.user);
        document.Hex("UFName", message.firstName);
        document.Hex("ULName", message.lastName);
        writer.startTag("RM_Message");
        SemicolonsForCommas(message.addrTo);
        SemicolonsForCommas(message.addrCc);
        SemicolonsForCommas(message.addrBcc);
        document.Text("AddrFrom", message.addrFrom);
        document.Text("AddrTo", message.addrTo);
        document.Text("AddrCC", message.addrCc);
        document.Text("AddrBCC", message.addrBcc);
        document.Hex("Subj", message.subject);
        writer.startTag("Paper");
        document.Number("SizeHor", message.sizeHor);
        document.Number("SizeVer", message.sizeVer);
        document.Number("PaperCol", message.paperColour);
        document.Number("GridCol", message.gridColour);
        document.Number("GridHor", message.gridHor);
        document.Number("GridVer", message.gridVer);
        writer.endTag("Paper");
        writer.startTag("CtrlPrefs");
        document.Number("BrushType", message.brushType);
        document.Number("BrushWidth", message.brushWidth);
        document.Number("BrushCol", message.brushColour);
        document.Number("CtrlFlags", message.ctrlFlags);
        writer.endTag("CtrlPrefs");
        writer.write("<Ink enc=\"ITP4\">");
        if (const InkData* ink = message.ink) {
            for (int32_t i = 0; i < ink->penCount(); ++i)
                document.Pen(i, ink->pen(i));
            int32_t cursor = 0;
            int32_t id = 0;
            while (const InkStroke* stroke = ink->nextVisibleStroke(cursor))
                document.Stroke(id++, *stroke);
        }
        writer.endTag("Ink");
        writer.endTag("RM_Message");
        writer.endTag("RM_Request");
        writer.endTag("RMP");
        writer.flush();

        if (m_enveloped) {
            encoder.finish();
            if (encoder.failed() || chain.failed)
                return false;
            if (m_out.write(kEnvelopeEnd.data(), int32_t(kEnvelopeEnd.size())) != int32_t(kEnvelopeEnd.size()))
                return false;
        }
    } catch (const std::bad_alloc&) {
        raiseOutOfMemory();
        return false;
    }
    return !chain.failed;
}

}  // namespace kx::ink
