// Connection.cpp - taking a shared listener out of its lists.
#include "kad/cpp/Connection.hpp"

#include "kad/events/KaListenerList.hpp"

namespace kad::cpp_detail {

void SharedListener::detach() noexcept {
    detached_ = true;
    // Each removal takes the list out of `containers` (and may destroy the list).
    while (containers.count > 0) {
        auto* list = static_cast<KaListenerList*>(containers.elementData[containers.count - 1]);
        if (!KaListenerList::removeListener(list, this)) containers.removeElement(list);
    }
}

}  // namespace kad::cpp_detail
