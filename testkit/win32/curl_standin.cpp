// A stand-in for the system's curl.exe, which Wine lacks: it logs its arguments and answers from a
// test folder as curl would answer from the web. Not shipped.
//
//   BW_CURL_LOG   a file: each run appends its arguments, tab-separated, as one line
//   BW_CURL_WEB   a folder holding answers.txt, one line per address:
//                   ADDRESS <tab> file NAME         the file NAME of the folder, with its size stated
//                   ADDRESS <tab> unsized NAME      the same without a stated size
//                   ADDRESS <tab> error CODE        an HTTP error answer
//                   ADDRESS <tab> redirect ADDRESS  a redirection
//                   ADDRESS <tab> timeout           no answer before the -m time ends
//                   ADDRESS <tab> no-connect        the server can't be reached
//                 an address not listed gets an HTTP 404.
//
// As curl: -f makes an HTTP error exit 22 without a body; -L follows a redirection, to a scheme
// that --proto-redir allows (and only then); --proto limits the first address; --max-filesize
// refuses a sized body above it (exit 63) but not an unsized one; a timeout is exit 28 and no
// connection exit 6; a wrong option exit 2.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string utf8(const std::wstring& w) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

std::wstring wide(const std::string& s) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

std::optional<std::wstring> environment(const wchar_t* name) {
    wchar_t buf[32'768];
    const DWORD n = GetEnvironmentVariableW(name, buf, 32'768);
    if (n == 0 || n >= 32'768) return std::nullopt;
    return std::wstring(buf, n);
}

void append_file(const std::wstring& path, const std::string& text) {
    const HANDLE f = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(f);
}

std::optional<std::string> read_file(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_out(const std::string& bytes) {
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    std::size_t at = 0;
    while (at < bytes.size()) {
        DWORD written = 0;
        const DWORD n = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - at, 1 << 20));
        if (!WriteFile(out, bytes.data() + at, n, &written, nullptr) || written == 0) return;
        at += written;
    }
}

std::string scheme_of(const std::string& url) {
    const std::size_t colon = url.find("://");
    std::string s = colon == std::string::npos ? std::string() : url.substr(0, colon);
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// curl's protocol list syntax: "=https" only https; "+x" or "x" adds, "-x" takes away, "all".
std::set<std::string> protocols(const std::string& list, std::set<std::string> start) {
    const std::set<std::string> all = {"http", "https", "ftp", "ftps", "file", "scp", "sftp"};
    std::stringstream parts(list);
    std::string part;
    while (std::getline(parts, part, ',')) {
        char op = '+';
        if (!part.empty() && (part[0] == '=' || part[0] == '+' || part[0] == '-')) {
            op = part[0];
            part.erase(0, 1);
        }
        if (op == '=') start.clear();
        const std::set<std::string> named = part == "all" ? all : std::set<std::string>{part};
        for (const auto& p : named) {
            if (op == '-')
                start.erase(p);
            else
                start.insert(p);
        }
    }
    return start;
}

struct Answer {
    std::string kind, argument;
};

std::map<std::string, Answer> read_answers(const std::wstring& web) {
    std::map<std::string, Answer> answers;
    const auto text = read_file(web + L"\\answers.txt");
    if (!text) return answers;
    std::stringstream lines(*text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        const std::string rest = line.substr(tab + 1);
        const std::size_t space = rest.find(' ');
        answers[line.substr(0, tab)] =
            Answer{rest.substr(0, space), space == std::string::npos ? std::string() : rest.substr(space + 1)};
    }
    return answers;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(utf8(argv[i]));
    if (const auto log = environment(L"BW_CURL_LOG")) {
        std::string line;
        for (std::size_t i = 0; i < args.size(); ++i) line += (i ? "\t" : "") + args[i];
        append_file(*log, line + "\r\n");
    }

    bool fail_on_error = false, follow = false;
    std::optional<unsigned long long> max_filesize;
    const std::set<std::string> every = {"http", "https", "ftp", "ftps", "file", "scp", "sftp"};
    std::set<std::string> allowed = every, allowed_redirect = {"http", "https", "ftp", "ftps"};
    std::string url;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        if (a == "-s") {
        } else if (a == "-f") {
            fail_on_error = true;
        } else if (a == "-L") {
            follow = true;
        } else if (a == "-m" || a == "-A" || a == "-H") {
            if (!value()) return 2;
        } else if (a == "--max-filesize") {
            const auto v = value();
            if (!v) return 2;
            max_filesize = std::stoull(*v);
        } else if (a == "--proto") {
            const auto v = value();
            if (!v) return 2;
            allowed = protocols(*v, every);
        } else if (a == "--proto-redir") {
            const auto v = value();
            if (!v) return 2;
            allowed_redirect = protocols(*v, every);
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "curl: option %s: is unknown\n", a.c_str());
            return 2;
        } else {
            url = a;
        }
    }
    if (url.empty()) return 2;
    if (!allowed.count(scheme_of(url))) return 1;  // "Protocol disabled"

    const std::wstring web = environment(L"BW_CURL_WEB").value_or(L".");
    const auto answers = read_answers(web);
    for (int hops = 0; hops < 10; ++hops) {
        const auto it = answers.find(url);
        const Answer answer = it == answers.end() ? Answer{"error", "404"} : it->second;
        if (answer.kind == "no-connect") return 6;
        if (answer.kind == "timeout") {
            write_out("the start of an answer that never ends");
            return 28;
        }
        if (answer.kind == "error") {
            if (fail_on_error) return 22;
            write_out("<html><body>Error " + answer.argument + "</body></html>");
            return 0;
        }
        if (answer.kind == "redirect") {
            if (!follow) {
                write_out("<html><body>Moved</body></html>");
                return 0;
            }
            if (!allowed_redirect.count(scheme_of(answer.argument))) return 1;
            url = answer.argument;
            continue;
        }
        const auto body = read_file(web + L"\\" + wide(answer.argument));
        if (!body) return 22;
        if (answer.kind == "file" && max_filesize && body->size() > *max_filesize) return 63;
        write_out(*body);
        return 0;
    }
    return 47;  // too many redirections
}
