// SPDX-License-Identifier: MIT
// Read's promise on every way out, on both models: once the former entities are deleted, the
// final "REDRAW" is announced whether reading ends, fails or throws; the entities read so far
// stay; an entity whose Read throws is deleted, never stored; the stream's exception mask is
// honoured after the announcement and left as found.
//
// Regression: with exceptions(failbit | badbit) a bad text made the extraction throw out of
// Read before the final announcement, so observers that cached entities at the last "REDRAW"
// held freed ones; with exceptions(eofbit) a complete text without a trailing blank lost the
// entity just read; a throwing entity skipped the announcement too.
#include <gtest/gtest.h>

#include <functional>
#include <ios>
#include <istream>
#include <memory>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "BsObjectFactory.h"
#include "G2BsEntity.h"
#include "UtG2DefaultModel.h"
#include "UtG2IndexedModel.h"
#include "UtG2Observer.h"
#include "UtG2TextForm.h"
#include "support/TextBuf.h"

namespace {

// "ReadTile x y": a unit square at (x, y). Its Read throws after reading x == 666.
class ReadTile : public G2BsEntity
{
public:
    ReadTile() { ++Live(); }
    ReadTile(const ReadTile& other) : G2BsEntity(other) { ++Live(); }
    ReadTile& operator=(const ReadTile&) = delete;
    ~ReadTile() override { --Live(); }
    static int& Live()
    {
        static int live = 0;
        return live;
    }
    G2BsEntity* Clone() const override { return new ReadTile(*this); }
    void Write(std::ostream& os) override
    {
        os << "ReadTile";
        UtG2TextForm::WriteField(os, m_BoundingBox.min.x);
        UtG2TextForm::WriteField(os, m_BoundingBox.min.y);
    }
    void Read(std::istream& is) override
    {
        float x = 0;
        float y = 0;
        if (UtG2TextForm::ReadField(is, x) && x == 666.0F) {
            throw std::runtime_error("entity failed");
        }
        if (UtG2TextForm::ReadField(is, y)) {
            m_BoundingBox.min = ZnV2DT<float>(x, y);
            m_BoundingBox.max = ZnV2DT<float>(x + 1, y + 1);
        }
    }
};

const bool kRegistered =
    BsRegisterClassName("ReadTile", [] { return static_cast<G2BsEntity*>(new ReadTile); });

// Records, at each message, how many entities the model holds and whether every one of them
// is alive (a query from an observer that caches entities).
class SizeRecorder : public UtG2Observer
{
public:
    explicit SizeRecorder(UtG2AbstractModel* model) : m_Model(model) {}
    void Update(const std::string& message) override
    {
        heard.push_back(
            message + " " + std::to_string(m_Model->GetAllElements().size()) + " " +
            std::to_string(m_Model->GetElementsOverlapedOn(-1e6F, -1e6F, 1e6F, 1e6F).size()));
    }
    std::vector<std::string> heard;

private:
    UtG2AbstractModel* m_Model;
};

enum class Outcome
{
    Returns,
    StreamFailure,
    EntityError
};

struct Row
{
    const char* name;
    std::ios_base::iostate mask;
    const char* text;
    int kept;
    Outcome outcome;
    bool failbit;                 // left set on the stream
    bool throwingBuffer = false;  // the text comes from a buffer that throws at its '!'
};

const std::ios_base::iostate kNone = std::ios_base::goodbit;
const std::ios_base::iostate kFailBad = std::ios_base::failbit | std::ios_base::badbit;
const std::ios_base::iostate kEof = std::ios_base::eofbit;
const std::ios_base::iostate kAll = kFailBad | kEof;

const std::vector<Row> kRows = {
    {"good text, no mask", kNone, "2\nReadTile 0 0 \nReadTile 5 5 \n", 2, Outcome::Returns, false},
    {"good text, failbit|badbit", kFailBad, "2\nReadTile 0 0 \nReadTile 5 5 \n", 2,
     Outcome::Returns, false},
    {"bad class name, no mask", kNone, "2\nReadTile 0 0 \nBogus 1 1 \n", 1, Outcome::Returns, true},
    {"bad class name, failbit|badbit", kFailBad, "2\nReadTile 0 0 \nBogus 1 1 \n", 1,
     Outcome::StreamFailure, true},
    {"bad count, failbit|badbit", kFailBad, "two\nReadTile 0 0 \n", 0, Outcome::StreamFailure,
     true},
    {"truncated entity, failbit|badbit", kFailBad, "2\nReadTile 0 0 \nReadTile 5", 1,
     Outcome::StreamFailure, true},
    {"no trailing blank, eofbit", kEof, "1\nReadTile 3 4", 1, Outcome::StreamFailure, false},
    {"no trailing blank, every bit", kAll, "1\nReadTile 3 4", 1, Outcome::StreamFailure, false},
    {"trailing blank, eofbit", kEof, "1\nReadTile 3 4 \n", 1, Outcome::Returns, false},
    {"throwing entity, no mask", kNone, "3\nReadTile 0 0 \nReadTile 666 0 \nReadTile 1 1 \n", 1,
     Outcome::EntityError, false},
    {"throwing entity, failbit|badbit", kFailBad,
     "3\nReadTile 0 0 \nReadTile 666 0 \nReadTile 1 1 \n", 1, Outcome::EntityError, false},
    // The stream buffer throws: the stream failing, kept as badbit as the extractors keep it
    // (not the entity's error), so reading stops there; the mask then throws as for bad text.
    {"stream buffer throws, no mask", kNone, "2\nReadTile 0 0 \nReadTile 5 !", 1, Outcome::Returns,
     true, true},
    {"stream buffer throws, failbit|badbit", kFailBad, "2\nReadTile 0 0 \nReadTile 5 !", 1,
     Outcome::StreamFailure, true, true},
};

struct ModelKind
{
    const char* name;
    std::function<std::unique_ptr<UtG2DefaultModel>()> make;
};

const std::vector<ModelKind> kModels = {
    {"default model", [] { return std::make_unique<UtG2DefaultModel>(); }},
    {"indexed model", [] { return std::make_unique<UtG2IndexedModel>(); }},
};

TEST(ReadContract, EveryWayOutAnnouncesAndKeepsWhatWasRead)
{
    ASSERT_TRUE(kRegistered);
    for (const ModelKind& kind : kModels) {
        for (const Row& row : kRows) {
            SCOPED_TRACE(std::string(kind.name) + ": " + row.name);
            const int liveBefore = ReadTile::Live();
            std::unique_ptr<UtG2DefaultModel> model = kind.make();
            auto* former = new ReadTile;
            model->Add(former);
            SizeRecorder recorder(model.get());
            model->AddListener(&recorder);

            std::istringstream text(row.text);
            texttest::TextBuf throwing(row.text, true, 0, '!');
            std::istream is(row.throwingBuffer ? static_cast<std::streambuf*>(&throwing)
                                               : text.rdbuf());
            is.exceptions(row.mask);
            Outcome outcome = Outcome::Returns;
            try {
                model->Read(is);
            } catch (const std::ios_base::failure&) {
                outcome = Outcome::StreamFailure;
            } catch (const std::runtime_error&) {
                outcome = Outcome::EntityError;
            }
            EXPECT_EQ(outcome, row.outcome);
            EXPECT_EQ(is.exceptions(), row.mask) << "the mask is left as found";
            EXPECT_EQ(is.fail(), row.failbit);
            EXPECT_EQ(is.bad(), row.throwingBuffer);

            // One "REDRAW" per stored entity and the final one, which sees what stays.
            EXPECT_EQ(recorder.heard.size(), static_cast<std::size_t>(row.kept + 1));
            const std::string last =
                "REDRAW " + std::to_string(row.kept) + " " + std::to_string(row.kept);
            EXPECT_EQ(recorder.heard.empty() ? "" : recorder.heard.back(), last);
            EXPECT_EQ(model->GetAllElements().size(), static_cast<std::size_t>(row.kept));
            EXPECT_EQ(ReadTile::Live() - liveBefore, row.kept)
                << "the former entity and a throwing one are deleted, the others kept";
            model->RemoveListener(&recorder);
            model.reset();
            EXPECT_EQ(ReadTile::Live(), liveBefore);
        }
    }
}

}  // namespace
