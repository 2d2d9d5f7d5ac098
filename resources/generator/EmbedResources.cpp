// Build-time tool: reads the list of resource items ("<kind> <number> <path>"
// per line) and writes the C++ source of Resource.so, which holds every item's
// bytes and exports the look-up entry point.
//
//   lh_resgen <manifest> <output.cpp>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Kind {
    const char* name;
    int id;  // the numbers of ResourceKind
};

// Maps the manifest's words to the numbers stored in the generated table. They start at 1, which
// leaves 0 free to mean an unknown kind.
constexpr Kind kKinds[] = {{"string", 1}, {"html", 2}, {"bitmap", 3},    {"icon", 4},
                           {"cursor", 5}, {"menu", 6}, {"animation", 7}, {"layout", 8}};

struct Item {
    int kind = 0;
    long number = 0;
    std::string path;
    std::string bytes;
};

// Ends the run with status 1. Callers rely on it not returning and carry on without a check of
// their own.
[[noreturn]] void Fail(const std::string& message) {
    std::cerr << "lh_resgen: " << message << "\n";
    std::exit(1);
}

int KindId(const std::string& name) {
    for (const Kind& kind : kKinds) {
        if (name == kind.name) return kind.id;
    }
    return 0;
}

// An empty file is a success with empty bytes; a file that cannot be opened leaves bytes as they
// were.
bool ReadFile(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The lead byte gives the length of each sequence, and the bytes after it must look like 10xxxxxx.
// For C3 A9, C3 >> 5 is 6, so the length is 2, and A9 & C0 is 80, so it passes. Empty text is
// valid.
bool IsValidUtf8(const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
        auto lead = static_cast<unsigned char>(text[at]);
        std::size_t length = lead < 0x80         ? 1
                             : (lead >> 5) == 6  ? 2
                             : (lead >> 4) == 14 ? 3
                             : (lead >> 3) == 30 ? 4
                                                 : 0;
        // Also rejects a sequence cut off by the end of the text, which keeps at + i inside the
        // string in the loop below.
        if (length == 0 || at + length > text.size()) return false;
        for (std::size_t i = 1; i < length; ++i) {
            if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return false;
        }
        at += length;
    }
    return true;
}

// Catches an item put under the wrong kind before the program trips over it.
void CheckFormat(const Item& item) {
    // rfind from position 0 can only match at the very start, so it does not search the whole
    // file; bytes shorter than the magic do not match.
    auto startsWith = [&](const std::string& magic) { return item.bytes.rfind(magic, 0) == 0; };
    switch (item.kind) {
        case 1:
            if (!IsValidUtf8(item.bytes)) Fail(item.path + ": a string must be UTF-8 text");
            break;
        case 3:
            if (!startsWith("BM")) Fail(item.path + ": a bitmap must be a BMP file");
            break;
        case 4:
        case 5:
            if (!startsWith("\x89PNG")) Fail(item.path + ": icons and cursors must be PNG files");
            break;
        case 7:
            if (!startsWith("GIF8")) Fail(item.path + ": an animation must be a GIF file");
            break;
        // The html, menu and layout kinds are taken as they are.
        default:
            break;
    }
}

// Returns the items sorted, with their bytes loaded; any bad line ends the run. The line "icon 12
// art/open file.png" becomes kind 4, number 12 and path "art/open file.png".
std::vector<Item> ReadManifest(const std::string& manifestPath) {
    std::ifstream manifest(manifestPath);
    if (!manifest) Fail("cannot read " + manifestPath);
    std::vector<Item> items;
    std::map<std::pair<int, long>, std::string> seen;
    std::string line;
    while (std::getline(manifest, line)) {
        if (line.empty()) continue;
        std::istringstream fields(line);
        std::string kindName;
        Item item;
        if (!(fields >> kindName >> item.number)) Fail("malformed manifest line: " + line);
        // The rest of the line is the path, so it may contain spaces. When nothing follows the
        // number the path stays empty and is refused below.
        std::getline(fields >> std::ws, item.path);
        item.kind = KindId(kindName);
        if (!item.kind || item.path.empty() || item.number < 0 || item.number > 65535)
            Fail("malformed manifest line: " + line);
        // The key is the pair, so the same number may be used once under each kind. On a clash,
        // previous points at the path that came first.
        auto [previous, inserted] = seen.emplace(std::pair{item.kind, item.number}, item.path);
        if (!inserted)
            Fail(kindName + " " + std::to_string(item.number) + " comes from both " +
                 previous->second + " and " + item.path);
        if (!ReadFile(item.path, item.bytes)) Fail("cannot read " + item.path);
        // Text files end with a line feed that is not part of the string.
        if (item.kind == 1 && !item.bytes.empty() && item.bytes.back() == '\n')
            item.bytes.pop_back();
        // Runs after the line feed is dropped, and before the move below empties the item.
        CheckFormat(item);
        items.push_back(std::move(item));
    }
    // The generated look-up is a binary search and depends on this order. As no two pairs are
    // equal, the order of lines in the manifest does not affect the output.
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        return std::pair{a.kind, a.number} < std::pair{b.kind, b.number};
    });
    return items;
}

// A string literal of the bytes: printable characters as they are, the rest as
// three-digit octal escapes, which cannot swallow a following digit.
void WriteLiteral(std::ostream& out, const std::string& bytes) {
    constexpr std::size_t kPerLine = 64;
    out << "    \"";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Closes the literal and opens another after every 64 bytes; the compiler joins adjacent
        // literals, so the data is unchanged.
        if (i > 0 && i % kPerLine == 0) out << "\"\n    \"";
        auto c = static_cast<unsigned char>(bytes[i]);
        // A quote would end the literal and a backslash would start an escape; question marks are
        // escaped so that two of them cannot form a trigraph.
        if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"' && c != '?') {
            out << static_cast<char>(c);
        } else {
            // The longest escape is "\377": four characters and the terminating zero.
            char escape[8];
            std::snprintf(escape, sizeof(escape), "\\%03o", c);
            out << escape;
        }
    }
    out << "\"";
}

void WriteSource(std::ostream& out, const std::vector<Item>& items) {
    out << "// Generated by lh_resgen from the resource items; edit the items instead.\n"
           "#include <cstddef>\n\n"
           "namespace {\n\n"
           "struct Entry {\n"
           "    int kind;\n"
           "    int number;\n"
           "    const char* data;\n"
           "    std::size_t size;\n"
           "};\n\n";
    // The index in each array's name ties it to its row in the table below, so both loops must
    // walk the same unchanged vector.
    for (std::size_t i = 0; i < items.size(); ++i) {
        out << "// " << items[i].path << "\n";
        out << "const char item" << i << "[] =\n";
        WriteLiteral(out, items[i].bytes);
        out << ";\n\n";
    }
    out << "// Sorted by kind, then number.\n"
           "const Entry kEntries[] = {\n";
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The size is written out because the array is one byte longer than the item: "Hi" makes a
        // char[3] and is listed as 2u. Items may also contain zero bytes, so the length cannot be
        // found by searching for one.
        out << "    {" << items[i].kind << ", " << items[i].number << ", item" << i << ", "
            << items[i].bytes.size() << "u},\n";
    }
    // An array may not be empty in C++, so a placeholder row stands in; the look-up's test of
    // entry.data keeps it from being found.
    if (items.empty()) out << "    {0, 0, nullptr, 0u},\n";
    // The search narrows the half-open range from low to high. With rows (1,5), (1,9), (2,1), a
    // search for (2,1) tries row 1, moves low to 2 and finds row 2. A miss returns 0 and leaves
    // both outputs untouched; a hit points into the library's own constant data, which the caller
    // must not free.
    out << "};\n\n"
           "}  // namespace\n\n"
           "extern \"C\" __attribute__((visibility(\"default\"))) int lh_resource_find(\n"
           "    int kind, int number, const unsigned char** data, std::size_t* size) {\n"
           "    std::size_t low = 0;\n"
           "    std::size_t high = sizeof(kEntries) / sizeof(kEntries[0]);\n"
           "    while (low < high) {\n"
           "        std::size_t middle = (low + high) / 2;\n"
           "        const Entry& entry = kEntries[middle];\n"
           "        if (entry.kind == kind && entry.number == number && entry.data) {\n"
           "            *data = reinterpret_cast<const unsigned char*>(entry.data);\n"
           "            *size = entry.size;\n"
           "            return 1;\n"
           "        }\n"
           "        if (entry.kind < kind || (entry.kind == kind && entry.number < number))\n"
           "            low = middle + 1;\n"
           "        else\n"
           "            high = middle;\n"
           "    }\n"
           "    return 0;\n"
           "}\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) Fail("usage: lh_resgen <manifest> <output.cpp>");
    std::vector<Item> items = ReadManifest(argv[1]);
    // Built in memory first, so that it can be compared with the old output before that file is
    // truncated.
    std::ostringstream source;
    WriteSource(source, items);
    // Written only when it changed, so an unchanged set of items rebuilds nothing.
    std::string existing;
    if (ReadFile(argv[2], existing) && existing == source.str()) return 0;
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << source.str();
    // Flushing here brings out write errors while they can still be reported; a failed open shows
    // up here too.
    if (!out.flush()) Fail(std::string("cannot write ") + argv[2]);
    return 0;
}
