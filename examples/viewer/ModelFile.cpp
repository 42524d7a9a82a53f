// SPDX-License-Identifier: MIT
#include "ModelFile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

long long LineOf(const std::string& text, std::size_t offset)
{
    offset = std::min(offset, text.size());
    return 1 + static_cast<long long>(std::count(
                   text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

bool OnlySpaceFrom(const std::string& text, std::size_t offset)
{
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(std::min(offset, text.size())),
                       text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

}  // namespace

std::unique_ptr<UtG2IndexedModel> ReadModelFile(const std::string& path, ModelFileReport& report)
{
    report = ModelFileReport();
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        report.missing = true;
        report.message = path + ": cannot be opened";
        return nullptr;
    }
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());

    // The count is read on its own first, so that the report can say "entity i of n".
    {
        std::istringstream head(text);
        long long count = -1;
        if (head >> count) {
            report.declaredCount = count;
        }
    }

    auto model = std::make_unique<UtG2IndexedModel>();
    std::istringstream in(text);
    model->Read(in);
    report.entitiesRead = model->GetAllElements().size();

    const bool readFailed = in.fail();
    in.clear();
    std::streamoff stop = in.tellg();
    if (stop < 0) {
        stop = static_cast<std::streamoff>(text.size());
    }
    report.offset = static_cast<long long>(stop);
    report.line = LineOf(text, static_cast<std::size_t>(stop));

    std::ostringstream why;
    why << path << ": ";
    if (report.declaredCount < 0) {
        // A negative count reads as an empty model, but no writer produces one.
        why << "no valid entity count at the start";
        report.offset = 0;
        report.line = 1;
    } else if (readFailed) {
        why << "reading stopped at entity " << report.entitiesRead + 1 << " of "
            << report.declaredCount;
    } else if (!OnlySpaceFrom(text, static_cast<std::size_t>(stop))) {
        why << "unexpected text after entity " << report.entitiesRead << " of "
            << report.declaredCount;
    } else {
        report.ok = true;
        return model;
    }
    why << " (line " << report.line << ", byte offset " << report.offset << ")";
    report.message = why.str();
    return nullptr;
}

bool WriteModelFile(const std::string& path, UtG2AbstractModel& model, std::string& problem)
{
    const std::string temporary = path + ".saving";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            problem = temporary + ": cannot be created";
            return false;
        }
        model.Write(out);
        out.flush();
        if (!out) {
            out.close();
            std::remove(temporary.c_str());
            problem = temporary + ": write failed";
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        problem = path + ": cannot be replaced";
        return false;
    }
    problem.clear();
    return true;
}
