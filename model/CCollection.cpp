// The collection object's registration; its behaviour is the collection templates'.
#include "model/CCollection.h"

#include "module/RegistryScript.h"

HRESULT CCollection::UpdateRegistry(bool bRegister) {
  return ClassRegistryScript<CCollection>(bRegister);
}
