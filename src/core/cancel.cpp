#include "core/cancel.h"

#include <utility>

namespace jev {
namespace {

// A plain pointer: with mingw-w64's emulated thread-local storage, a
// thread_local's destructor runs after its storage is freed at thread exit.
thread_local CancelScope* current = nullptr;

}  // namespace

CancelFlag newCancelFlag() { return std::make_shared<std::atomic<bool>>(false); }

bool isCancelled(const CancelFlag& flag) { return flag && flag->load(); }

Error cancelledError() { return Error("已取消", ErrorKind::Cancelled); }

CancelScope::CancelScope(CancelFlag flag) : flag_(std::move(flag)), previous_(std::exchange(current, this)) {}

CancelScope::~CancelScope() { current = previous_; }

CancelFlag currentCancel() { return current ? current->flag_ : nullptr; }

}  // namespace jev
