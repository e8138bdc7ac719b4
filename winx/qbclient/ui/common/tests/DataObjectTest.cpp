#include "qbclient/ui/common/DataObject.h"

#include "qbclient/core/buffers/BufferStream.h"
#include "qbclient/ui/common/ClipboardGuard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

FORMATETC Request(UINT format, DWORD tymed)
{
    return {static_cast<CLIPFORMAT>(format), nullptr, DVASPECT_CONTENT, -1, tymed};
}

TEST(DataObjectTest, FormatsAreFoundByMediumFormatAndAspect)
{
    CComPtr<CDataObject> data = CDataObject::Create();
    CComPtr<IEnumFORMATETC> formats;
    EXPECT_EQ(data->EnumFormatEtc(DATADIR_GET, &formats), E_NOTIMPL);  // none stored yet

    ASSERT_TRUE(data->AddGlobalData(CF_DIB, "first", 5));
    ASSERT_TRUE(data->AddGlobalData(CF_DIB, "second", 6));
    FORMATETC global = Request(CF_DIB, TYMED_HGLOBAL);
    FORMATETC stream = Request(CF_DIB, TYMED_ISTREAM);
    EXPECT_EQ(data->QueryGetData(&global), S_OK);
    EXPECT_EQ(data->QueryGetData(&stream), DV_E_FORMATETC);
    CBuffer bytes;
    ASSERT_TRUE(GetDataObjectBytes(data, CF_DIB, bytes));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetSize()), "first");
    EXPECT_EQ(data->EnumFormatEtc(DATADIR_SET, &formats), E_NOTIMPL);
    ASSERT_EQ(data->EnumFormatEtc(DATADIR_GET, &formats), S_OK);
    FORMATETC listed[3]{};
    ULONG fetched = 0;
    EXPECT_EQ(formats->Next(3, listed, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(data->DAdvise(&global, 0, nullptr, nullptr), OLE_E_ADVISENOTSUPPORTED);
}

TEST(DataObjectTest, AFileListKeepsAtMostTheCountAsked)
{
    CComPtr<CDataObject> data = CDataObject::Create();
    ASSERT_TRUE(data->AddFileList({u"/a", u"/b c", u"/d"}, 2));
    CBuffer bytes;
    ASSERT_TRUE(GetDataObjectBytes(data, CF_HDROP, bytes));
    EXPECT_EQ(bytes.GetSize(), sizeof(DROPFILES) + (3 + 5 + 1) * sizeof(char16_t));
    std::vector<CString> paths;
    ASSERT_TRUE(ReadDropFileList(bytes.GetData(), bytes.GetSize(), paths));
    EXPECT_EQ(paths, (std::vector<CString>{u"/a", u"/b c"}));
}

TEST(DataObjectTest, AStreamIsReadToItsEnd)
{
    CBuffer content;
    content.SetBytes(std::string(2048, 'x').data(), 2048);
    CComPtr<CBufferStream> stream;
    stream.Attach(new CBufferStream(content));
    STGMEDIUM medium{};
    medium.tymed = TYMED_ISTREAM;
    medium.pstm = stream;
    CBuffer read;
    ASSERT_TRUE(ReadMediumData(medium, read));
    EXPECT_EQ(read.GetSize(), 2048u);
    medium.tymed = TYMED_FILE;
    EXPECT_FALSE(ReadMediumData(medium, read));
}

}  // namespace
