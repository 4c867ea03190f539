// KaIndexedPropInfo.hpp - the descriptor of a property whose elements are read and written one at a
// time.
//
// The library defines no descriptor of this kind; host code derives from it.
// Values handed out by getValueI/getValueIE belong to the caller until they
// are handed back with releaseValueI for the same index.
#pragma once

#include "kad/classmodel/KaPropInfo.hpp"

namespace kad {

class KAD_API KaIndexedPropInfo : public KaPropInfo {
public:
    /// The data type of one element.
    virtual KaDataType* getIndexedDataType() = 0;
    virtual void* getValueI(KaDatabaseClient* client, KaInterface* instance, int index) = 0;
    /// getValueI; an exception goes to `status` and null is returned.
    virtual void* getValueIE(KaDatabaseClient* client, KaInterface* instance, int index,
                             KaErrorStatus* status) = 0;
    virtual void setValueI(KaDatabaseClient* client, KaInterface* instance, void* value,
                           int index) = 0;
    virtual void setValueIE(KaDatabaseClient* client, KaInterface* instance, void* value, int index,
                            KaErrorStatus* status) = 0;
    virtual void releaseValueI(KaDatabaseClient* client, KaInterface* instance, void* value,
                               int index) = 0;
};

}  // namespace kad
