/*
 * Keeps a mutex-guarded list of published key and mouse records, each under a fresh token. The
 * scopes publish on construction and withdraw on destruction. The getters find a record by its
 * token and copy it out under the same lock, so no caller ever holds a pointer into the list.
 */
#include "platform/input/InputRecords.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace input {
namespace {

// One published record. Only the member that isKey selects is meaningful; the other is
// default-constructed.
struct Published {
    LPARAM token;
    bool isKey;
    KeyHookRecord key;
    MouseHookRecord mouse;
};

struct Registry {
    std::mutex mutex;
    std::vector<Published> live;
    // Tokens start high and only grow, so small integers and stale tokens never match.
    LPARAM next = 0x4B0000;
};

Registry& Records() {
    static Registry r;
    return r;
}

LPARAM Publish(bool isKey, const KeyHookRecord& key, const MouseHookRecord& mouse) {
    Registry& r = Records();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Pre-incremented, so the first token is one above the starting value and each later one is
    // one higher.
    LPARAM token = ++r.next;
    r.live.push_back(Published{token, isKey, key, mouse});
    return token;
}

// An unknown token is ignored, so withdrawing twice does nothing.
void Withdraw(LPARAM token) {
    Registry& r = Records();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = std::find_if(r.live.begin(), r.live.end(),
                           [token](const Published& p) { return p.token == token; });
    if (it != r.live.end()) {
        r.live.erase(it);
    }
}

// The caller must hold r.mutex. The pointer is good only until the list next changes, which is why
// the getters copy the record before unlocking.
const Published* Find(const Registry& r, LPARAM token) {
    for (const Published& p : r.live) {
        if (p.token == token) {
            return &p;
        }
    }
    return nullptr;
}

}  // namespace

bool GetKeyRecord(LPARAM lParam, KeyHookRecord* out) {
    Registry& r = Records();
    std::lock_guard<std::mutex> lock(r.mutex);
    const Published* p = Find(r, lParam);
    // A token of the other kind counts as not found, so a mouse token never yields a key record.
    if (!p || !p->isKey || !out) {
        return false;
    }
    *out = p->key;
    return true;
}

bool GetMouseRecord(LPARAM lParam, MouseHookRecord* out) {
    Registry& r = Records();
    std::lock_guard<std::mutex> lock(r.mutex);
    const Published* p = Find(r, lParam);
    if (!p || p->isKey || !out) {
        return false;
    }
    *out = p->mouse;
    return true;
}

KeyRecordScope::KeyRecordScope(const KeyHookRecord& record)
    : token_(Publish(true, record, MouseHookRecord{})) {}
KeyRecordScope::~KeyRecordScope() {
    Withdraw(token_);
}

MouseRecordScope::MouseRecordScope(const MouseHookRecord& record)
    : token_(Publish(false, KeyHookRecord{}, record)) {}
MouseRecordScope::~MouseRecordScope() {
    Withdraw(token_);
}

}  // namespace input
