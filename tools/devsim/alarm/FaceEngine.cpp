// The face engine's library: three groups (answered in the order 3, 1, 2), 33 library faces (31 in group 1,
// two of them named alike) with their pictures and features, extra pictures of the first face, snapped
// faces and objects one a minute from 2026-01-05 08:00:00 UTC on the channels in turn, and compare pictures.
// Searches keep their matches for the summary and page requests that follow them, as the engine does.
#include "alarm/FaceEngine.h"

#include "transfers/StillPicture.h"

#include <json/writer.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace devsim {
namespace {

// Snapshot i gets the UUId 5000 + i, and Library::snap() turns a UUId back into an index by
// subtracting this, so the numbering must stay without gaps.
constexpr int64_t kFirstSnap = 5000;
// Ids run from 101 to 133. ensure() also hangs the extra pictures on this first face and names 102
// and 103 alike by literal number, so a change here has to follow there.
constexpr int64_t kFirstFace = 101;
constexpr int kLibraryFaces = 33;

// Accepts text only when exactly six numbers are read: the %c at the end picks up a trailing
// character, which makes the count 7 and fails the test. "2026-01-05 08:00:00" gives 1767600000.
// On failure out is left as it was.
bool secondsOfText(const Json::Value &value, int64_t &out)
{
    if (!value.isString())
        return false;
    std::tm t{};
    char tail = 0;
    if (std::sscanf(value.asCString(), "%4d-%2d-%2d %2d:%2d:%2d%c", &t.tm_year, &t.tm_mon, &t.tm_mday,
                    &t.tm_hour, &t.tm_min, &t.tm_sec, &tail) != 6)
        return false;
    // std::tm counts years from 1900 and months from 0.
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    // timegm reads the fields as UTC, so the host's time zone has no effect. It also carries
    // fields that are out of range, so month 13 becomes January of the next year.
    out = int64_t(timegm(&t));
    return true;
}

// Writes the raw picture bytes, before Base64, so a test can compare a decoded answer with the
// file. A file that cannot be opened is passed over without an error, and the answer goes on
// unchanged.
void dump(const std::string &name, const std::vector<uint8_t> &bytes)
{
    const std::string &dir = faceConfig().dumpDir;
    if (dir.empty())
        return;
    if (std::FILE *f = std::fopen((dir + "/" + name).c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

// One snapped picture, served both as a face and as an object. The time is in UTC seconds, and the
// images are encoded once in ensure() and then copied into answers.
struct Snap
{
    int64_t uuid;
    int chn;
    int64_t time;
    std::string face;       // Base64
    std::string background; // Base64
};

// An additional picture of a library face: faceId is a key of Library::faces, while id is a number
// of its own, from 1001 for the built-in ones and from 2000 for added ones.
struct ExtraFace
{
    int64_t id;
    int64_t faceId;
    std::string image;
};

// The state behind all library answers, one instance for the whole process. The match lists belong
// to it and not to a connection, so a new search of the same kind replaces the matches that later
// page requests read.
class Library
{
public:
    static Library &instance()
    {
        static Library library;
        return library;
    }
    // Guards everything in this class. The methods do not take it themselves; faceLibraryAnswer()
    // holds it for the whole of a request.
    std::mutex lock;

    // Builds the content on the first request instead of at start, so the parsed options count.
    // Later changes to the snapshot options have no effect. Call it with the lock held, as m_made
    // is a plain bool.
    void ensure()
    {
        if (m_made)
            return;
        m_made = true;
        // At least one channel, because the channel of a snapshot is a remainder by this number.
        const int channels = std::max(1, mediaConfig().channels);
        for (int i = 0; i < faceConfig().snapshots; ++i) {
            // With 4 channels, snapshot 5 has UUId 5005, channel 1 and a time 300 seconds after
            // the start.
            Snap s{kFirstSnap + i, i % channels, faceConfig().snapshotStart + 60 * i, {}, {}};
            // The last argument differs by kind of picture: from 1 for snapped faces, 300 for
            // scenes, 600 for library faces and 900 for extra pictures.
            const std::vector<uint8_t> face = stillPicture(StillFormat::Jpeg, 48, 64, i + 1);
            const std::vector<uint8_t> scene = stillPicture(StillFormat::Jpeg, 96, 64, 300 + i);
            dump("snap_" + std::to_string(s.uuid) + ".jpg", face);
            dump("scene_" + std::to_string(s.uuid) + ".jpg", scene);
            s.face = base64(face);
            s.background = base64(scene);
            snaps.push_back(s);
        }
        for (int i = 0; i < kLibraryFaces; ++i) {
            const int64_t id = kFirstFace + i;
            Json::Value face;
            face["Id"] = Json::Int64(id);
            // Faces 101 to 131 go to group 1, 132 to group 2 and 133 to group 3, so each group has
            // at least one face to find.
            face["GrpId"] = i < 31 ? 1 : (i == 31 ? 2 : 3);
            // Two ids share a name, so a client that tells faces apart by name instead of by Id
            // will mix them up.
            face["Name"] =
                (id == 102 || id == 103) ? std::string("Alex Doe") : "Person " + std::to_string(id);
            face["Age"] = 20 + i;
            face["Sex"] = i % 2;
            // Each text holds its own key and the face's id, such as "Phone 101", so a swapped
            // field or face shows at once in a test.
            for (const char *key : {"Nation", "Phone", "IdCode", "Job", "Domicile", "Remark", "Country",
                                    "NativePlace", "Email"})
                face[key] = std::string(key) + " " + std::to_string(id);
            const std::vector<uint8_t> picture = stillPicture(StillFormat::Jpeg, 48, 64, 600 + i);
            dump("face_" + std::to_string(id) + ".jpg", picture);
            face["Image1"] = base64(picture);
            // Sixteen equal bytes with the id as value. The ids 101 to 133 fit in one byte, so
            // each built-in face has a different feature.
            face["Feature"] = base64(std::vector<uint8_t>(16, uint8_t(id)));
            face["FtVersion"] = "1.0";
            faces[id] = face;
        }
        // Both extra pictures, 1001 and 1002, belong to face 101; the other faces start with none.
        for (int i = 0; i < 2; ++i) {
            const std::vector<uint8_t> picture = stillPicture(StillFormat::Jpeg, 48, 64, 900 + i);
            dump("extra_" + std::to_string(1001 + i) + ".jpg", picture);
            extras.push_back({1001 + i, kFirstFace, base64(picture)});
        }
    }

    // In UUId order and not changed after ensure(), which is what lets snap() index it and hand
    // out pointers.
    std::vector<Snap> snaps;
    // Keyed by face id, so searches list the faces in ascending id order. Entries are added or
    // changed but not removed, so ids in faceMatches stay valid.
    std::map<int64_t, Json::Value> faces;
    std::vector<ExtraFace> extras;
    // Filled by AI_searchSnapedFaces and read by AI_getSnapedFaces; before the first search a page
    // is empty and its total is 0.
    std::vector<int64_t> snapMatches;
    // Set by the same search: whether its pages carry similarity values.
    bool compare = false;
    std::vector<int64_t> objectMatches;
    std::vector<int64_t> faceMatches;
    // Ids for added faces start above the last built-in one, 133, so they cannot replace a
    // built-in face.
    int64_t nextFace = 200;
    int64_t nextExtra = 2000;

    // Looks up by position: 5003 gives index 3. An id outside the library gives null, which
    // callers treat as a record to leave out.
    const Snap *snap(int64_t uuid) const
    {
        const int64_t i = uuid - kFirstSnap;
        return i >= 0 && i < int64_t(snaps.size()) ? &snaps[size_t(i)] : nullptr;
    }

private:
    bool m_made = false;
};

// Matches of a snapshot search: the span (inclusive) and the channels asked (all when none are named).
std::vector<int64_t> searchSnaps(const Library &library, const Json::Value &data)
{
    int64_t from = 0, to = 0;
    std::vector<int64_t> out;
    // A missing or malformed time gives no matches rather than an error; the caller still answers
    // Result 0, with Count 0.
    if (!secondsOfText(data["StartTime"], from) || !secondsOfText(data["EndTime"], to))
        return out;
    const Json::Value &chn = data["Chn"];
    for (const Snap &s : library.snaps) {
        // Starts true when no channel is named, so the loop below can only add a match; entries
        // that are not integers match nothing.
        bool channel = !chn.isArray() || chn.empty();
        for (Json::ArrayIndex i = 0; chn.isArray() && i < chn.size(); ++i)
            channel = channel || (chn[i].isIntegral() && chn[i].asInt() == s.chn);
        // With the default start, a span from 08:01:00 to 08:03:00 finds the snapshots 5001, 5002
        // and 5003.
        if (channel && s.time >= from && s.time <= to)
            out.push_back(s.uuid);
    }
    return out;
}

// Cuts the page from StartIndex up to, but not including, StartIndex + Count. With 6 matches,
// StartIndex 4 and Count 3 give the entries 4 and 5. A negative start becomes 0, and a missing
// Count gives an empty page.
Json::Value window(const std::vector<int64_t> &ids, const Json::Value &data, bool compare)
{
    Json::Value list(Json::arrayValue);
    const int64_t start =
        data["StartIndex"].isIntegral() ? std::max<int64_t>(0, data["StartIndex"].asInt64()) : 0;
    const int64_t count = data["Count"].isIntegral() ? data["Count"].asInt64() : 0;
    for (int64_t i = start; i < int64_t(ids.size()) && i < start + count; ++i) {
        Json::Value summary;
        summary["UUId"] = Json::Int64(ids[size_t(i)]);
        if (compare) {
            // Computed from the index in the whole match list, not in the page, so a match keeps
            // its value however the client pages: index 12 always gets 88.
            summary["Similarity"] = 90 - int(i % 10);
            summary["MatchedId"] = -1;
        }
        list.append(summary);
    }
    return list;
}

// A switch is on only when it is the integer 1; a missing key counts as off.
bool flag(const Json::Value &data, const char *key)
{
    return data[key].isIntegral() && data[key].asInt() == 1;
}

// How many result codes a forced failure needs: the length of the first of these arrays that is
// present, or 1 when there is neither.
int elementsOf(const Json::Value &request)
{
    const Json::Value &data = request["data"];
    for (const char *key : {"FaceInfo", "ExtFaceInfo"})
        if (data[key].isArray())
            return int(data[key].size());
    return 1;
}

// Handles one request with the library lock held by the caller. Result starts as 0, and the types
// that report for each element replace it with an array. Search types only store matches and
// return their number; the matching get types then read pages from the stored list.
void answerFromLibrary(const std::string &type, const Json::Value &data, Json::Value &out)
{
    Library &library = Library::instance();
    library.ensure();
    out["Result"] = 0;
    if (type == "AI_getGroupConfig") {
        // The three arrays run in parallel, so group 1 is "Staff" with policy 1. The ids are out
        // of order, which shows up a client that takes the position for the id.
        const int ids[] = {3, 1, 2};
        const char *names[] = {"Blocked", "Staff", "Visitors"};
        const int policies[] = {0, 1, 2};
        out["Group"] = Json::Value(Json::arrayValue);
        for (int i = 0; i < 3; ++i) {
            Json::Value group;
            group["Id"] = ids[i];
            group["Name"] = names[i];
            group["Policy"] = policies[i];
            out["Group"].append(group);
        }
        out["Count"] = 3;
    } else if (type == "AI_searchSnapedFaces") {
        library.snapMatches = searchSnaps(library, data);
        // A numeric Similarity other than -1 makes this a comparison search. It does not filter
        // the matches; it only makes their pages carry Similarity and MatchedId.
        library.compare = data["Similarity"].isNumeric() && data["Similarity"].asInt() != -1;
        out["Count"] = Json::Int64(library.snapMatches.size());
    } else if (type == "AI_getSnapedFaces") {
        out["SnapedFaceInfo"] = window(library.snapMatches, data, library.compare);
        out["TotalCount"] = Json::Int64(library.snapMatches.size());
    } else if (type == "AI_getSnapedFacesById") {
        out["SnapedFaceInfo"] = Json::Value(Json::arrayValue);
        for (const Json::Value &id : data["UUIds"]) {
            // Ids that are unknown or not integers are left out, so Count can be lower than the
            // number of ids asked.
            const Snap *s = id.isIntegral() ? library.snap(id.asInt64()) : nullptr;
            if (!s)
                continue;
            Json::Value record;
            record["UUId"] = Json::Int64(s->uuid);
            record["Chn"] = s->chn;
            record["StartTime"] = Json::Int64(s->time);
            if (flag(data, "WithFaceImage"))
                record["FaceImage"] = s->face;
            // The request key is read in exactly this spelling, while the answer's key is
            // "Background".
            if (flag(data, "WithBackgroud"))
                record["Background"] = s->background;
            // The low byte of the UUId, sixteen times: 5000 gives bytes of 136.
            if (flag(data, "WithFeature"))
                record["Feature"] = base64(std::vector<uint8_t>(16, uint8_t(s->uuid)));
            out["SnapedFaceInfo"].append(record);
        }
        out["Count"] = out["SnapedFaceInfo"].size();
    } else if (type == "AI_searchSnapedObjects") {
        // Objects are the same snapshots under the same span and channel rules, but with a match
        // list of their own, so a face search and an object search can be paged side by side.
        library.objectMatches = searchSnaps(library, data);
        out["Count"] = Json::Int64(library.objectMatches.size());
    } else if (type == "AI_getSnapedObjects") {
        out["SnapedObjInfo"] = window(library.objectMatches, data, false);
        out["TotalCount"] = Json::Int64(library.objectMatches.size());
    } else if (type == "AI_getSnapedObjectsById") {
        out["SnapedObjInfo"] = Json::Value(Json::arrayValue);
        for (const Json::Value &id : data["UUIds"]) {
            const Snap *s = id.isIntegral() ? library.snap(id.asInt64()) : nullptr;
            if (!s)
                continue;
            Json::Value record;
            record["UUId"] = Json::Int64(s->uuid);
            record["SnapId"] = Json::Int64(s->uuid);
            record["Chn"] = s->chn;
            record["StartTime"] = Json::Int64(s->time);
            record["EndTime"] = Json::Int64(s->time + 2);
            // Alternates by UUId: 5000 is type 1, 5001 is type 2.
            record["Type"] = 1 + int(s->uuid % 2);
            record["ObjectImage"] = s->face;
            if (flag(data, "WithBackgroud"))
                record["Background"] = s->background;
            out["SnapedObjInfo"].append(record);
        }
        out["Count"] = out["SnapedObjInfo"].size();
    } else if (type == "AI_searchAddedFaces") {
        // A missing filter reads as a null value, which leaves group at -1, and that selects every
        // face.
        const Json::Value &filter = data["FaceInfo"][0];
        const int64_t group = filter["GrpId"].isIntegral() ? filter["GrpId"].asInt64() : -1;
        library.faceMatches.clear();
        for (const auto &face : library.faces)
            if (group == -1 || face.second["GrpId"].asInt64() == group)
                library.faceMatches.push_back(face.first);
        out["Count"] = Json::Int64(library.faceMatches.size());
    } else if (type == "AI_getAddedFaces") {
        // window() is reused for the paging, so "UUId" holds a face id here. Count below is the
        // size of this page, unlike TotalCount in the snapshot pages.
        Json::Value list = window(library.faceMatches, data, false);
        out["FaceInfo"] = Json::Value(Json::arrayValue);
        for (const Json::Value &entry : list) {
            const Json::Value &face = library.faces[entry["UUId"].asInt64()];
            Json::Value summary;
            summary["Id"] = face["Id"];
            summary["Name"] = face["Name"];
            out["FaceInfo"].append(summary);
        }
        out["Count"] = out["FaceInfo"].size();
    } else if (type == "AI_getAddedFacesById") {
        out["FaceInfo"] = Json::Value(Json::arrayValue);
        for (const Json::Value &id : data["FacesId"]) {
            const auto found = id.isIntegral() ? library.faces.find(id.asInt64()) : library.faces.end();
            if (found == library.faces.end())
                continue;
            // A copy, because the members removed below must stay in the library.
            Json::Value face = found->second;
            if (!flag(data, "WithImage"))
                face.removeMember("Image1");
            if (!flag(data, "WithFeature")) {
                face.removeMember("Feature");
                face.removeMember("FtVersion");
            }
            out["FaceInfo"].append(face);
        }
        out["Count"] = out["FaceInfo"].size();
    } else if (type == "AI_getExtraFaces") {
        out["ExtFaceInfo"] = Json::Value(Json::arrayValue);
        for (const ExtraFace &extra : library.extras) {
            if (!data["FaceId"].isIntegral() || extra.faceId != data["FaceId"].asInt64())
                continue;
            Json::Value e;
            e["Id"] = Json::Int64(extra.id);
            if (flag(data, "WithImage"))
                e["Image"] = extra.image;
            out["ExtFaceInfo"].append(e);
        }
        out["Count"] = out["ExtFaceInfo"].size();
    } else if (type == "AI_addExtraFaces") {
        out["Result"] = Json::Value(Json::arrayValue);
        out["Id"] = Json::Value(Json::arrayValue);
        for (const Json::Value &extra : data["ExtFaceInfo"]) {
            // Checked for each element, so one bad entry gets -1 without stopping the others.
            const bool known = extra["FaceId"].isIntegral() &&
                               library.faces.count(extra["FaceId"].asInt64()) && extra["Image"].isString();
            if (known)
                library.extras.push_back(
                    {library.nextExtra, extra["FaceId"].asInt64(), extra["Image"].asString()});
            out["Result"].append(known ? 0 : -1);
            // The counter moves on only here, after the picture was stored under the same number.
            // The first one added gets 2000, and a refused element uses up no id.
            out["Id"].append(known ? Json::Int64(library.nextExtra++) : Json::Int64(-1));
        }
        out["Count"] = out["Result"].size();
    } else if (type == "AI_deleteExtraFaces") {
        out["Result"] = Json::Value(Json::arrayValue);
        for (const Json::Value &extra : data["ExtFaceInfo"]) {
            const auto found =
                std::find_if(library.extras.begin(), library.extras.end(), [&](const ExtraFace &e) {
                    return extra["Id"].isIntegral() && e.id == extra["Id"].asInt64();
                });
            // The result is taken before the erase, which invalidates found. An id listed twice
            // gives 0 and then -1.
            out["Result"].append(found == library.extras.end() ? -1 : 0);
            if (found != library.extras.end())
                library.extras.erase(found);
        }
        out["Count"] = out["Result"].size();
    } else if (type == "AI_addFaces" || type == "AI_modifyFaces") {
        const Json::Value &person = data["FaceInfo"][0];
        int result = -1;
        // A name that is not empty is required for changes as well as for new faces.
        if (person.isObject() && person["Name"].isString() && !person["Name"].asString().empty()) {
            if (type == "AI_addFaces") {
                Json::Value face = person;
                // Replaces any Id the client sent, so the library alone hands out ids.
                face["Id"] = Json::Int64(library.nextFace);
                library.faces[library.nextFace++] = face;
                result = 0;
            } else if (person["Id"].isIntegral() && library.faces.count(person["Id"].asInt64())) {
                Json::Value &face = library.faces[person["Id"].asInt64()];
                // Merges the sent members into the stored face; those not sent keep their values.
                for (const std::string &key : person.getMemberNames())
                    face[key] = person[key];
                result = 0;
            }
        }
        out["Result"] = Json::Value(Json::arrayValue);
        out["Result"].append(result);
    } else if (type == "AI_addCompareFaces") {
        out["Result"] = Json::Value(Json::arrayValue);
        out["FaceInfo"] = Json::Value(Json::arrayValue);
        for (const Json::Value &picture : data["FaceInfo"]) {
            // Only checks that each picture has image text and sends the entries back; nothing is
            // stored.
            out["Result"].append(picture["Image1"].isString() && !picture["Image1"].asString().empty() ? 0
                                                                                                       : -1);
            out["FaceInfo"].append(picture);
        }
        // Stopping a search succeeds and leaves the stored matches as they are; a type not handled
        // above gets -1.
        out["Count"] = out["Result"].size();
    } else if (type != "AI_stopSearchSnapedFaces") {
        out["Result"] = -1;
    }
}

} // namespace

// One configuration for the process, filled by parseFaceOption() and read without a lock, so
// changes belong before other threads use it.
FaceConfig &faceConfig()
{
    static FaceConfig config;
    return config;
}

// Text options come first, then the start time, then the options that share one number check.
// takesValue is set to true even when the answer is NotMine.
OptionResult parseFaceOption(const char *opt, const char *value, bool &takesValue)
{
    FaceConfig &config = faceConfig();
    takesValue = true;
    if (!std::strcmp(opt, "--face-log")) {
        if (!value)
            return OptionResult::Bad;
        config.logFile = value;
        return OptionResult::Taken;
    }
    if (!std::strcmp(opt, "--face-report-after")) {
        if (!value)
            return OptionResult::Bad;
        config.reportAfter = value;
        return OptionResult::Taken;
    }
    if (!std::strcmp(opt, "--face-param-after")) {
        if (!value)
            return OptionResult::Bad;
        config.paramAfter = value;
        return OptionResult::Taken;
    }
    if (!std::strcmp(opt, "--face-snapshot-start")) {
        char *end = nullptr;
        const long long at = value ? std::strtoll(value, &end, 10) : -1;
        // An empty value leaves end at the start, and trailing characters as in "12x" leave it
        // before the terminator; both are refused.
        if (!value || !end || *end || end == value || at < 0)
            return OptionResult::Bad;
        config.snapshotStart = at;
        return OptionResult::Taken;
    }
    if (!std::strcmp(opt, "--face-dump")) {
        if (!value)
            return OptionResult::Bad;
        config.dumpDir = value;
        return OptionResult::Taken;
    }
    // Foreign options must leave here, before the number check, or they would be reported as Bad
    // instead of NotMine.
    if (std::strcmp(opt, "--face-snapshots") && std::strcmp(opt, "--face-result") &&
        std::strcmp(opt, "--face-report-count") && std::strcmp(opt, "--face-report-every"))
        return OptionResult::NotMine;
    char *end = nullptr;
    const long n = value ? std::strtol(value, &end, 10) : 0;
    // The limit keeps the casts to int and uint32_t below within range.
    if (!value || !end || *end || end == value || n < -1000000 || n > 1000000)
        return OptionResult::Bad;
    // Handled before the sign check because a result code may be negative, while counts and pauses
    // may not.
    if (!std::strcmp(opt, "--face-result")) {
        config.result = int(n);
        return OptionResult::Taken;
    }
    if (n < 0)
        return OptionResult::Bad;
    // The last branch takes --face-report-every by elimination, so a further option added to the
    // list above needs its own branch here.
    if (!std::strcmp(opt, "--face-snapshots"))
        config.snapshots = int(n);
    else if (!std::strcmp(opt, "--face-report-count"))
        config.reportCount = int(n);
    else
        config.reportEveryMs = uint32_t(n);
    return OptionResult::Taken;
}

const char *faceUsage()
{
    return "              [--face-snapshots N] [--face-snapshot-start SECONDS] [--face-result R]\n"
           "              [--face-log FILE] [--face-dump DIR]\n"
           "              [--face-report-count N] [--face-report-every MS] [--face-report-after PATH]\n"
           "              [--face-param-after PATH]\n";
}

// A type without the "AI_" prefix returns false and leaves out untouched. Otherwise the answer
// comes from the library or, when a result is configured, is that failure alone.
bool faceLibraryAnswer(const Json::Value &request, Json::Value &out)
{
    const std::string type = request["msgType"].asString();
    if (type.compare(0, 3, "AI_") != 0)
        return false;
    // The conditional yields a temporary copy that the reference keeps alive. It makes sure data
    // is an object, so looking up keys in it is valid whatever was sent.
    const Json::Value &data = request["data"].isObject() ? request["data"] : Json::Value(Json::objectValue);
    Json::Value answer(Json::objectValue);
    const int result = faceConfig().result;
    // A forced result skips the library completely, so no search is stored and no face is changed.
    if (result != 0) {
        const int n = elementsOf(request);
        const bool perElement = type == "AI_addFaces" || type == "AI_modifyFaces" ||
                                type == "AI_addExtraFaces" || type == "AI_deleteExtraFaces" ||
                                type == "AI_addCompareFaces";
        if (perElement)
            for (int i = 0; i < n; ++i)
                answer["Result"].append(result);
        else
            answer["Result"] = result;
        answer["Count"] = 0;
    } else {
        std::lock_guard<std::mutex> guard(Library::instance().lock);
        answerFromLibrary(type, data, answer);
    }
    // Sent back in forced failures too, so the client can match each answer to its request.
    if (data.isMember("MsgId"))
        answer["MsgId"] = data["MsgId"];
    out["msgType"] = type;
    out["data"] = answer;
    return true;
}

void logFaceRequest(const Json::Value &request)
{
    const std::string &file = faceConfig().logFile;
    if (file.empty())
        return;
    // Separate from the library lock; it keeps lines from different threads whole.
    static std::mutex lock;
    Json::StreamWriterBuilder writer;
    // Without indentation the writer puts the whole value on one line, which the format of one
    // request per line relies on.
    writer["indentation"] = "";
    const std::string line = Json::writeString(writer, request) + "\n";
    std::lock_guard<std::mutex> guard(lock);
    // Opened and closed for each line, so a test can read complete lines while the simulator is
    // running.
    if (std::FILE *f = std::fopen(file.c_str(), "ab")) {
        std::fwrite(line.data(), 1, line.size(), f);
        std::fclose(f);
    }
}

} // namespace devsim
