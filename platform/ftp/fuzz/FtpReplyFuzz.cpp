// Feeds the FTP reply reader, the folder parser and the ASCII decoder
// arbitrary server text.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/ftp/FtpClient.h"

// Input that breaks one of the checks below aborts the process, which the fuzzer reports as a
// crash with that input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace k71q::ftp;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ReplyParser parser;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        // The LF is cut off here, but a CR before it stays on the line that the parser gets.
        const auto status = parser.FeedLine(text.substr(start, end - start));
        if (status == ReplyParser::Status::Malformed)
            break;
        if (status == ReplyParser::Status::Done) {
            const int code = parser.Result().code;
            if (code < 100 || code > 599)
                std::abort();
            // The next line starts a new reply, so the finished one has to be cleared first.
            parser.Reset();
        }
        start = end + 1;
    }
    if (auto folder = ParseDirectoryReply(text); folder && folder->size() > text.size())
        std::abort();
    AsciiDecoder decoder;
    std::vector<std::uint8_t> out;
    decoder.Decode(data, size, out);
    decoder.Finish(out);
    // Decoding turns CR LF into LF and adds nothing, so the output can't outgrow the input.
    if (out.size() > size)
        std::abort();
    return 0;
}
