// MessageCatalog.hpp - the host service that turns message ids into text.
//
// KaD never formats message arguments itself: an exception asks the catalog
// for the text of its MessageId in the process-global locale. The default
// catalog has an English sentence for every id KaD raises and joins
// component, key and arguments for ids it does not know.
#pragma once

#include <string>

#include "kad/Export.hpp"
#include "kad/host/MessageId.hpp"

namespace kad {

class KAD_API MessageCatalog {
public:
    virtual ~MessageCatalog();
    /// The text of `id` with its arguments substituted. Must not throw.
    virtual std::u16string getText(const MessageId& id) const = 0;
};

/// KaD's own catalog: English templates with positional placeholders.
class KAD_API DefaultMessageCatalog final : public MessageCatalog {
public:
    std::u16string getText(const MessageId& id) const override;
    /// The template for "component:key", or null when the catalog has none.
    static const char* findTemplate(const char* component, const char* key);
};

/// The installed catalog (the default one unless a host installed its own).
KAD_API MessageCatalog& messageCatalog();
/// Installs `catalog` (not owned; must outlive its use); null restores the default.
KAD_API void setMessageCatalog(MessageCatalog* catalog);

/// Shorthands: the installed catalog's text, in UTF-16 and UTF-8.
KAD_API std::u16string messageText(const MessageId& id);
KAD_API std::string messageTextUtf8(const MessageId& id);

}  // namespace kad
