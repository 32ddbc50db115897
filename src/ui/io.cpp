/*
 * Reads text and answers from a terminal or a pipe, turning marked UTF-16 into UTF-8, and checks
 * that output was written. ask prints its prompt and goes through readAnswer, which uses typedLine
 * on a terminal where it is set and readTextLine otherwise. readTextLine finds the end of the line
 * in raw bytes and leaves the decoding to decodeInputText.
 */
#include "ui/io.hpp"

#include "base/text.hpp"
#include "ui/color.hpp"

namespace brontavel {

bool isCiJob(std::string_view ciVariable) { return !ciVariable.empty() && ciVariable != "false" && ciVariable != "0"; }

// False means the input ended before any byte; an empty line gives true, and so does a last line
// without a line feed.
bool readLine(std::istream& in, std::string& line) {
    line.clear();
    bool any = false;
    for (int c; (c = in.get()) != std::char_traits<char>::eof();) {
        any = true;
        if (c == '\n') break;
        line += static_cast<char>(c);
    }
    return any;
}

namespace {

constexpr std::string_view utf8Mark = "\xEF\xBB\xBF";

// The byte order of UTF-16 text by its mark: little-endian, big-endian, or none (not UTF-16).
std::optional<bool> utf16LittleEndian(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE")) return true;
    if (bytes.starts_with("\xFE\xFF")) return false;
    return std::nullopt;
}

Result<std::string> decodeUtf16(std::string_view bytes, bool littleEndian) {
    const auto undecodable = [] {
        return fail(errorf("standard input is UTF-16 text that doesn't decode; save it as UTF-8"));
    };
    if (bytes.size() % 2 != 0) return undecodable();
    auto unit = [&](size_t i) -> char16_t {
        auto lo = static_cast<unsigned char>(bytes[littleEndian ? i : i + 1]);
        auto hi = static_cast<unsigned char>(bytes[littleEndian ? i + 1 : i]);
        return static_cast<char16_t>(hi << 8 | lo);
    };
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 2) {
        char32_t cp = unit(i);
        if (cp >= 0xDC00 && cp <= 0xDFFF) return undecodable();
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // A high half at the very end gets 0 as its partner, which the range test refuses.
            char16_t low = i + 2 < bytes.size() ? unit(i + 2) : 0;
            if (low < 0xDC00 || low > 0xDFFF) return undecodable();
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        appendUtf8(text, cp);
    }
    return text;
}

}  // namespace

Result<std::string> decodeInputText(std::string_view bytes) {
    if (bytes.starts_with(utf8Mark)) return std::string(bytes.substr(utf8Mark.size()));
    if (auto little = utf16LittleEndian(bytes)) return decodeUtf16(bytes.substr(2), *little);
    return std::string(bytes);
}

Result<std::optional<std::string>> readTextLine(std::istream& in) {
    std::string bytes;
    // Neither byte can start UTF-8 text, so taking two here to look for a mark leaves ordinary
    // lines to readLine.
    int first = in.peek();
    if (first == 0xFF || first == 0xFE) {
        bytes += static_cast<char>(in.get());
        if (in.peek() != std::char_traits<char>::eof()) bytes += static_cast<char>(in.get());
    }
    if (auto little = utf16LittleEndian(bytes)) {
        // Two bytes a character: a line feed byte alone may be half of another character.
        for (int a, b; (a = in.get()) != std::char_traits<char>::eof();) {
            b = in.get();
            if (b == std::char_traits<char>::eof()) {
                // The odd byte is kept so that decodeUtf16 refuses the text for its uneven length.
                bytes += static_cast<char>(a);
                break;
            }
            if ((*little ? a : b) == '\n' && (*little ? b : a) == 0) break;
            bytes += static_cast<char>(a);
            bytes += static_cast<char>(b);
        }
    } else if (!bytes.ends_with('\n')) {
        std::string rest;
        bool any = readLine(in, rest);
        if (bytes.empty() && !any) return std::nullopt;
        bytes += rest;
    } else {
        // The second byte read was already the line feed, so reading on would swallow the next
        // line.
        bytes.pop_back();
    }
    // bytes still holds the mark, from which decodeInputText learns the byte order.
    auto text = decodeInputText(bytes);
    if (!text) return fail(text.error());
    return std::optional(std::move(*text));
}

Result<std::optional<std::string>> readAnswer(const Context& ctx, Io& io, bool secret) {
    if (io.inTerminal && io.typedLine) return io.typedLine(ctx, !secret);
    return readTextLine(io.in);
}

Result<std::string> ask(const Context& ctx, Io& io, std::string_view prompt, std::string_view defaultAnswer) {
    io.err << prompt << ' ' << dim("(" + std::string(defaultAnswer) + ")") << ' ' << std::flush;
    auto line = readAnswer(ctx, io);
    if (!line) return fail(line.error());
    // End of input and a blank line both give the default.
    std::string typed = line->value_or("");
    std::string_view answer = trimSpace(typed);
    return std::string(answer.empty() ? defaultAnswer : answer);
}

Outcome flushOutput(std::ostream& out) {
    // Buffered writes can fail as late as the flush, and a stream that failed earlier still tests
    // false here.
    if (!out.flush()) return fail(errorf("couldn't write the output"));
    return {};
}

}  // namespace brontavel
