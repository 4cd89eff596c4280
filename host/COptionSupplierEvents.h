// The listener a node registers with the data source it shows, through which a source could
// tell its nodes about changed children and state. The bodies here do nothing; the node face
// overrides all five.
#pragma once

class COptionSupplier;

class COptionSupplierEvents {
 public:
  virtual void OnSupplierEvent0(COptionSupplier* child) {}
  virtual void OnSupplierEvent1(COptionSupplier* child) {}
  virtual void OnSupplierEvent2(COptionSupplier* child) {}
  virtual void OnSupplierEvent3(bool flag) {}
  virtual void OnSupplierEvent4(COptionSupplier* child, bool flag) {}

 protected:
  ~COptionSupplierEvents() = default;
};
