/*
 * Pins down the file bytes, positions and result codes of the mmio calls with GoogleTest. Input
 * files are written and results read back with fstream helpers, independent of the code under
 * test, and Append builds the expected little-endian fields. The cases on ordinary files each use
 * their own names under TestPath, while the full disk case writes to the Linux device /dev/full.
 */
#include "platform/mmio/mmio.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/testdirs.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

void Append(Bytes& b, const char* four) {
  b.insert(b.end(), four, four + 4);
}
// Low byte first, as RIFF stores it: 30 becomes 1E 00 00 00. A literal 0 picks this overload,
// since int is an exact match and a pointer would need a conversion.
void Append(Bytes& b, int v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

TEST(Mmio, CreatedChunksGetTheirSizesAndPadBytesAtAscend) {
  const std::string path = wavro::test::TestPath("chunks.riff");
  HMMIO h = mmioOpenA(path.c_str(), nullptr, MMIO_CREATE | MMIO_READWRITE | MMIO_ALLOCBUF);
  ASSERT_NE(h, nullptr);
  MMCKINFO riff{0, 0, mmioFOURCC('T', 'E', 'S', 'T'), 0, 0};
  ASSERT_EQ(mmioCreateChunk(h, &riff, MMIO_CREATERIFF), MMSYSERR_NOERROR);
  EXPECT_EQ(riff.ckid, FOURCC_RIFF);
  EXPECT_EQ(riff.dwDataOffset, 8u);
  EXPECT_TRUE(riff.dwFlags & MMIO_DIRTY);

  // The preset equals what gets written, so mmioAscend takes the path that does not go back to the
  // size field.
  MMCKINFO odd{mmioFOURCC('o', 'd', 'd', ' '), 3, 0, 0, 0};  // preset size right
  ASSERT_EQ(mmioCreateChunk(h, &odd, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(odd.dwDataOffset, 20u);
  ASSERT_EQ(mmioWrite(h, "abc", 3), 3);
  ASSERT_EQ(mmioAscend(h, &odd, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), 24);  // after the pad byte

  // The data runs from 32 to 37, so ascending replaces the 0 at offset 28 with 5 and pads to 38.
  MMCKINFO grown{mmioFOURCC('g', 'r', 'o', 'w'), 0, 0, 0, 0};  // preset size wrong
  ASSERT_EQ(mmioCreateChunk(h, &grown, 0), MMSYSERR_NOERROR);
  ASSERT_EQ(mmioWrite(h, "12345", 5), 5);
  ASSERT_EQ(mmioAscend(h, &grown, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(grown.cksize, 5u);
  ASSERT_EQ(mmioAscend(h, &riff, 0), MMSYSERR_NOERROR);
  // Form type 4, odd chunk 8 + 3 + 1, grow chunk 8 + 5 + 1: the children's pad bytes count in the
  // parent.
  EXPECT_EQ(riff.cksize, 4u + 12u + 14u);
  ASSERT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);

  Bytes want;
  Append(want, "RIFF");
  Append(want, 30);
  Append(want, "TEST");
  Append(want, "odd ");
  Append(want, 3);
  want.insert(want.end(), {'a', 'b', 'c', 0});
  Append(want, "grow");
  Append(want, 5);
  want.insert(want.end(), {'1', '2', '3', '4', '5', 0});
  EXPECT_EQ(ReadAll(path), want);
}

// A file: RIFF "WAVE" holding "odd " (3 bytes + pad), "data" (2 bytes); then a stray "tail" chunk.
Bytes SampleFile(const char* form = "WAVE") {
  Bytes b;
  Append(b, "RIFF");
  // Form type, odd chunk with header and pad, data chunk with header: 26 bytes from offset 8, so
  // the RIFF ends at 34, where tail starts.
  Append(b, 4 + 12 + 10);
  Append(b, form);
  Append(b, "odd ");
  Append(b, 3);
  b.insert(b.end(), {1, 2, 3, 0});
  Append(b, "data");
  Append(b, 2);
  b.insert(b.end(), {7, 8});
  Append(b, "tail");
  Append(b, 0);
  return b;
}

TEST(Mmio, DescendFindsChunksInsideTheParentOnly) {
  const std::string path = wavro::test::TestPath("find.riff");
  WriteAll(path, SampleFile());
  HMMIO h = mmioOpenA(path.c_str(), nullptr, MMIO_READ | MMIO_ALLOCBUF);
  ASSERT_NE(h, nullptr);

  MMCKINFO riff{0, 0, mmioFOURCC('W', 'A', 'V', 'E'), 0, 0};
  ASSERT_EQ(mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF), MMSYSERR_NOERROR);
  EXPECT_EQ(riff.cksize, 26u);
  EXPECT_EQ(riff.dwDataOffset, 8u);
  EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), 12);

  MMCKINFO data{mmioFOURCC('d', 'a', 't', 'a'), 0, 0, 0, 0};
  ASSERT_EQ(mmioDescend(h, &data, &riff, MMIO_FINDCHUNK), MMSYSERR_NOERROR);  // skips odd + pad
  EXPECT_EQ(data.cksize, 2u);
  EXPECT_EQ(data.dwDataOffset, 32u);
  char two[2];
  ASSERT_EQ(mmioRead(h, two, 2), 2);
  EXPECT_EQ(two[0], 7);
  ASSERT_EQ(mmioAscend(h, &data, 0), MMSYSERR_NOERROR);

  // "tail" lies after the RIFF chunk's end.
  ASSERT_EQ(mmioSeek(h, 12, SEEK_SET), 12);
  MMCKINFO tail{mmioFOURCC('t', 'a', 'i', 'l'), 0, 0, 0, 0};
  // The walk goes 12, 24, 34 and stops there, because a header would end at 42, past the parent's
  // end of 34.
  EXPECT_EQ(mmioDescend(h, &tail, &riff, MMIO_FINDCHUNK), MMIOERR_CHUNKNOTFOUND);
  ASSERT_EQ(mmioSeek(h, 12, SEEK_SET), 12);
  EXPECT_EQ(mmioDescend(h, &tail, nullptr, MMIO_FINDCHUNK), MMSYSERR_NOERROR);

  // The read position ends after a read chunk's pad byte.
  ASSERT_EQ(mmioSeek(h, 12, SEEK_SET), 12);
  MMCKINFO odd{};
  // Without a find flag the first chunk is taken whatever it is, so the zero ckid does not matter.
  ASSERT_EQ(mmioDescend(h, &odd, &riff, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(odd.ckid, mmioFOURCC('o', 'd', 'd', ' '));
  // None of the data was read; the end comes from the chunk's own fields: 20 + 3 + 1 = 24.
  ASSERT_EQ(mmioAscend(h, &odd, 0), MMSYSERR_NOERROR);
  EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), 24);
  EXPECT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);
}

TEST(Mmio, FindRiffWantsTheFormType) {
  const std::string path = wavro::test::TestPath("avi.riff");
  WriteAll(path, SampleFile("AVI "));
  HMMIO h = mmioOpenA(path.c_str(), nullptr, MMIO_READ);
  ASSERT_NE(h, nullptr);
  MMCKINFO riff{0, 0, mmioFOURCC('W', 'A', 'V', 'E'), 0, 0};
  // The id is RIFF but the type differs, so the search runs to the end of the file and returns to
  // 0. The second call can therefore start without a seek and needs only the new fccType.
  EXPECT_EQ(mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF), MMIOERR_CHUNKNOTFOUND);
  riff.fccType = mmioFOURCC('A', 'V', 'I', ' ');
  EXPECT_EQ(mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF), MMSYSERR_NOERROR);
  mmioClose(h, 0);
}

TEST(Mmio, ReadOnlyFilesRefuseWritesAndMissingFilesDoNotOpen) {
  const std::string path = wavro::test::TestPath("ro.riff");
  WriteAll(path, SampleFile());
  HMMIO h = mmioOpenA(path.c_str(), nullptr, MMIO_READ | MMIO_ALLOCBUF);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(mmioWrite(h, "x", 1), -1);
  MMCKINFO ck{mmioFOURCC('x', 'x', 'x', 'x'), 0, 0, 0, 0};
  // The refused write sets EBADF, which does not count as a full disk, hence the plain write
  // error.
  EXPECT_EQ(mmioCreateChunk(h, &ck, 0), MMIOERR_CANNOTWRITE);
  mmioClose(h, 0);
  EXPECT_EQ(ReadAll(path), SampleFile());

  MMIOINFO info{};
  EXPECT_EQ(mmioOpenA(wavro::test::TestPath("missing").c_str(), &info, MMIO_READ), nullptr);
  EXPECT_EQ(info.wErrorRet, MMIOERR_FILENOTFOUND);
}

TEST(Mmio, ReadingAfterWritingSeesTheWrittenBytes) {
  const std::string path = wavro::test::TestPath("rw.bin");
  HMMIO h = mmioOpenA(path.c_str(), nullptr, MMIO_CREATE | MMIO_READWRITE | MMIO_ALLOCBUF);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(mmioWrite(h, "abcdef", 6), 6);
  ASSERT_EQ(mmioSeek(h, 2, SEEK_SET), 2);
  char c[2];
  ASSERT_EQ(mmioRead(h, c, 2), 2);
  EXPECT_EQ(std::string(c, 2), "cd");
  // A write straight after a read, with no seek by the caller, exercises the repositioning in
  // PrepareFor.
  ASSERT_EQ(mmioWrite(h, "X", 1), 1);  // lands at 4, right after the read
  EXPECT_EQ(mmioRead(h, c, 2), 1);     // only "f" is left
  EXPECT_EQ(mmioRead(h, c, 2), 0);
  ASSERT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);
  const Bytes got = ReadAll(path);
  EXPECT_EQ(std::string(got.begin(), got.end()), "abcdXf");
}

}  // namespace

// A disk without room answers "cannot expand", whether the write, the seek of a chunk's end or the
// close finds it full; other failures keep their own codes.
TEST(Mmio, AFullDiskIsCannotExpand) {
  // /dev/full can be opened, but writes to it fail with ENOSPC.
  HMMIO h = mmioOpenA("/dev/full", nullptr, MMIO_CREATE | MMIO_READWRITE | MMIO_ALLOCBUF);
  ASSERT_NE(h, nullptr);
  MMCKINFO riff{0, 0, mmioFOURCC('W', 'A', 'V', 'E'), 0, 0};
  ASSERT_EQ(mmioCreateChunk(h, &riff, MMIO_CREATERIFF), MMSYSERR_NOERROR);  // still buffered
  EXPECT_EQ(mmioWrite(h, "abcd", 4), 4);
  // The preset 0 differs from the real size of 8, which forces a seek to the size field, and that
  // seek flushes the buffer.
  EXPECT_EQ(mmioAscend(h, &riff, 0), MMIOERR_CANNOTEXPAND);
  EXPECT_EQ(mmioWrite(h, "abcd", 4), 4);
  EXPECT_EQ(mmioClose(h, 0), MMIOERR_CANNOTEXPAND);

  h = mmioOpenA("/dev/full", nullptr, MMIO_CREATE | MMIO_READWRITE);  // unbuffered
  ASSERT_NE(h, nullptr);
  MMCKINFO ck{mmioFOURCC('d', 'a', 't', 'a'), 0, 0, 0, 0};
  // Without a buffer the header's first write reaches the device at once.
  EXPECT_EQ(mmioCreateChunk(h, &ck, 0), MMIOERR_CANNOTEXPAND);
  EXPECT_EQ(mmioWrite(h, "abcd", 4), -1);
  // Nothing is pending, so the close has no write that could fail.
  EXPECT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);
}
